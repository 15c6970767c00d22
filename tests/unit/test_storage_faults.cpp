// Data files changed under the running devices: removed, cut short, made
// read-only, shrinking or growing, or out of reach. No command the guest sees
// completed may be lost or answered wrongly.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/memory_map.h"
#include "storage/data_file.h"
#include "storage/disk_device.h"
#include "storage/download_channel.h"
#include "storage/transfer_packet.h"
#include "storage/upload_channel.h"
#include "tests/unit/storage_fixture.h"

namespace {

class StorageFaults : public StorageTest {
protected:
    DiskState disk;
    UploadState upload;
    DownloadState download;
    MessageCapture messages;
    void TearDown() override {
        for (int file : {disk.file, upload.file, download.file})
            if (file >= 0) close_data_file(file);
        StorageTest::TearDown();
    }
    // One disk command as the guest gives it; the data word afterwards.
    std::int64_t disk_command(std::int64_t command, std::int64_t position, std::int64_t data = 0) {
        memory.set_word(disk_position_word(0), position);
        memory.set_word(disk_data_word(0), data);
        memory.set_word(disk_command_word(0), command);
        serve_disk_command(disk);
        EXPECT_EQ(memory.word(disk_command_word(0)), command + 1);
        return memory.word(disk_data_word(0));
    }
    // The payload of the next upload packet, taken as the guest takes it.
    std::int64_t take_upload() {
        EXPECT_EQ(serve_upload(upload), UploadLook::packet_sent);
        std::int64_t payload = memory.word(packet_payload_word(upload_packet_address));
        memory.set_word(packet_flag_word(upload_packet_address), 0);
        return payload;
    }
    // A download packet that asks for its three bytes at `offset`.
    void send_download(std::int64_t offset) {
        write_header_field(download_packet_address, 3, 3);
        memory.set_word(packet_payload_word(download_packet_address), offset << 24 | 0x414243);
        memory.bytes[packet_checksum_byte(download_packet_address)] = packet_checksum(download_packet_address);
        memory.set_word(packet_flag_word(download_packet_address), 1);
    }
    bool download_taken() const { return memory.word(packet_flag_word(download_packet_address)) == 0; }
    // Tries the pending packet a few times, as the download thread does.
    void retry_download(const std::string& target) {
        for (int look = 0; look < 3; ++look) {
            EXPECT_TRUE(serve_download(download, target.c_str(), messages.stream()));
            EXPECT_FALSE(download_taken());
        }
    }
};

// The download messages: "<path> nem írható (<error>): a letöltés vár." when
// packets start to wait, "<path> ismét írható: a letöltés folytatódik." when
// one is taken again.
std::string failing_line(const std::string& target, int error) {
    return target + " nem \xEDrhat\xF3 (" + std::strerror(error) + "): a let\xF6lt\xE9s v\xE1r.\n";
}
std::string recovered_line(const std::string& target) {
    return target + " ism\xE9t \xEDrhat\xF3: a let\xF6lt\xE9s folytat\xF3" "dik.\n";
}

TEST_F(StorageFaults, DiskFileRemovedCutOrMadeReadOnlyKeepsAnsweringFromTheOpenFile) {
    write("disk0.bin", "ABCDEFGH");
    ASSERT_TRUE(open_disk(disk, path("disk0.bin").c_str(), false));

    std::filesystem::permissions(dir / "disk0.bin", std::filesystem::perms::owner_read);
    EXPECT_EQ(disk_command(disk_command_write, 1, 'b'), 'b');
    EXPECT_EQ(read("disk0.bin"), "AbCDEFGH");

    // A write inside the disk lands even where the file was cut away; a read
    // of a byte that is no longer there fails.
    std::filesystem::resize_file(dir / "disk0.bin", 3);
    EXPECT_EQ(disk_command(disk_command_read, 6), -1);
    EXPECT_EQ(disk_command(disk_command_write, 5, 'f'), 'f');
    EXPECT_EQ(read("disk0.bin"), std::string("AbC\0\0f", 6));

    // Removed: the open file still serves; the guest's disk lives on in it.
    std::filesystem::remove(dir / "disk0.bin");
    EXPECT_EQ(disk_command(disk_command_write, 0, 'a'), 'a');
    EXPECT_EQ(disk_command(disk_command_read, 0), 'a');
    EXPECT_EQ(disk_command(disk_command_read, 5), 'f');
}

TEST_F(StorageFaults, UploadFollowsAFileThatShrinksOrGrowsUnderIt) {
    write("upload.bin", "abcdefghi");
    ASSERT_TRUE(open_upload(upload, path("upload.bin").c_str()));
    EXPECT_EQ(take_upload(), 0x0000000000616263);
    // Cut below the reader's position: the next chunk starts the file again.
    std::filesystem::resize_file(dir / "upload.bin", 2);
    EXPECT_EQ(take_upload(), 0x0000000000616200);
    // Grown meanwhile: read on to the new end, each chunk labelled with the
    // offset its bytes come from.
    write("upload.bin", "ABCDEFGH");
    EXPECT_EQ(take_upload(), 0x0000000002434445);
    EXPECT_EQ(take_upload(), 0x0000000005464748);
    EXPECT_EQ(take_upload(), 0x0000000000414243);
    // Emptied: the file is closed, to be opened again on the next round.
    std::filesystem::resize_file(dir / "upload.bin", 0);
    EXPECT_EQ(serve_upload(upload), UploadLook::file_empty);
    EXPECT_EQ(upload.file, -1);
}

// A download.bin that cannot be made keeps the packet pending (the guest
// sees it not taken) until the file can be made; nothing is dropped. Root
// may write anywhere, so there the directory is missing instead of locked.
TEST_F(StorageFaults, DownloadWaitsWhileItsDirectoryIsUnwritable) {
    const std::filesystem::path out = dir / "out";
    const bool as_root = geteuid() == 0;
    if (!as_root) {
        std::filesystem::create_directory(out);
        std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    send_download(1);
    const std::string target = (out / "download.bin").string();

    retry_download(target);
    EXPECT_EQ(messages.text(), failing_line(target, as_root ? ENOENT : EACCES));
    if (as_root)
        std::filesystem::create_directory(out);
    else
        std::filesystem::permissions(out, std::filesystem::perms::owner_all);
    EXPECT_TRUE(serve_download(download, target.c_str(), messages.stream()));
    EXPECT_TRUE(download_taken());
    EXPECT_EQ(read("out/download.bin"), std::string("\0ABC", 4));
    EXPECT_EQ(messages.text(), failing_line(target, as_root ? ENOENT : EACCES) + recovered_line(target));
}

// A full disk: the packet is held and retried, and the wait is told once,
// not at every retry.
TEST_F(StorageFaults, DownloadOnAFullDiskWaitsAndSaysSoOnce) {
    std::filesystem::create_symlink("/dev/full", dir / "download.bin");
    const std::string target = path("download.bin");
    send_download(0);
    retry_download(target);
    EXPECT_EQ(messages.text(), failing_line(target, ENOSPC));
}

// Beyond the file size limit writes fail until the limit is raised; each
// spell of failures is told once, and so is each recovery. (The program
// ignores SIGXFSZ, as this test does, so that such a write fails rather than
// ending the process.)
TEST_F(StorageFaults, DownloadPastAFileSizeLimitWaitsUntilTheLimitIsRaised) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (saved.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "runs under a file size limit already";
    struct sigaction ignore {}, saved_action{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved_action), 0);
    const auto limit_to = [&](rlim_t bytes) {
        rlimit limit{bytes, saved.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    };
    const std::string target = path("download.bin");
    for (int spell = 0; spell < 2; ++spell) {
        limit_to(8);
        send_download(16 * (spell + 1));
        retry_download(target);
        limit_to(RLIM_INFINITY);
        EXPECT_TRUE(serve_download(download, target.c_str(), messages.stream()));
        EXPECT_TRUE(download_taken());
    }
    sigaction(SIGXFSZ, &saved_action, nullptr);
    EXPECT_EQ(messages.text(), failing_line(target, EFBIG) + recovered_line(target) + failing_line(target, EFBIG) +
                                   recovered_line(target));
    EXPECT_EQ(read("download.bin"), std::string(16, '\0') + "ABC" + std::string(13, '\0') + "ABC");
}

}  // namespace
