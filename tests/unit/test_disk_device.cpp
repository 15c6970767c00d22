/*
 * Checks the disk device's one-byte command service against a temporary disk file. The fixture
 * writes disk.bin, opens it as disk 0 or 1, and drives a command by storing the position, data and
 * command words into shared memory before serving it. Results are read back from the data and
 * command words, and through a second handle from the file itself. Other tests cover how opening
 * measures, creates or refuses disk files, and how often the device looks for commands without
 * sleeping.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "core/build_config.h"
#include "core/memory_map.h"
#include "storage/data_file.h"
#include "storage/disk_device.h"
#include "tests/unit/storage_fixture.h"

namespace {

const std::string disk_bytes = "ABCDEFGH";  // 8 bytes
// Must equal the length of disk_bytes; the cases derive the last position and the first position
// past the end from it.
constexpr std::int64_t disk_size = 8;

class Disk : public StorageTest {
protected:
    DiskState disk;
    // The file is closed only when the descriptor is non-negative, so tests whose open failed or
    // whose disk was already closed skip it.
    void TearDown() override {
        if (disk.file >= 0) close_data_file(disk.file);
        StorageTest::TearDown();
    }
    // disk.bin is rewritten on every call, so each case starts from the same bytes; passing false
    // means a missing file is not created.
    void open(int which, const std::string& bytes = disk_bytes) {
        write("disk.bin", bytes);
        disk.disk = which;
        ASSERT_TRUE(open_disk(disk, path("disk.bin").c_str(), false));
    }
    // The command word is stored after the position and data it uses, and serving runs once,
    // synchronously, before this returns.
    void command(std::int64_t cmd, std::int64_t position, std::int64_t data = 0) {
        memory.set_word(disk_position_word(disk.disk), position);
        memory.set_word(disk_data_word(disk.disk), data);
        memory.set_word(disk_command_word(disk.disk), cmd);
        serve_disk_command(disk);
    }
};

// One row: the command issued at a position with some data, and what the data word and the file
// must hold afterwards.
struct DiskCase {
    const char* name;
    std::int64_t command;
    std::int64_t position;
    std::int64_t data;
    std::int64_t result;  // data word afterwards
    std::string file;     // disk.bin afterwards
};

TEST_F(Disk, ServesOneByteCommandsAndRefusesPositionsOutsideTheDisk) {
    // Writes keep the low 8 bits. 0x1234 leaves 0x34 ('4'), and -0xBF is ...FF41 in two's
    // complement, which leaves 0x41 ('A'). Cut to 32 bits, 1<<32 and (1<<32)+1 would become the
    // valid positions 0 and 1, so their -1 shows that the full position is checked.
    const DiskCase cases[] = {
        {"read at 0", disk_command_read, 0, 0, 'A', disk_bytes},
        {"read at size-1", disk_command_read, disk_size - 1, 0, 'H', disk_bytes},
        {"read at size", disk_command_read, disk_size, 0, -1, disk_bytes},
        {"read beyond", disk_command_read, disk_size + 100, 0, -1, disk_bytes},
        {"read at -1", disk_command_read, -1, 0, -1, disk_bytes},
        {"read at the lowest negative", disk_command_read, INT64_MIN, 0, -1, disk_bytes},
        {"read at 4 GiB", disk_command_read, std::int64_t{1} << 32, 0, -1, disk_bytes},
        {"read at 4 GiB + 1", disk_command_read, (std::int64_t{1} << 32) + 1, 0, -1, disk_bytes},
        {"write at 0, low 8 bits", disk_command_write, 0, 0x1234, 0x34, "4BCDEFGH"},
        {"write at size-1, negative data", disk_command_write, disk_size - 1, -0xBF, 0x41, "ABCDEFGA"},
        {"write 0xFF", disk_command_write, 3, 0xFF, 0xFF, "ABC\xFF" "EFGH"},
        {"write at size", disk_command_write, disk_size, 'x', -1, disk_bytes},
        {"write at -1", disk_command_write, -1, 'x', -1, disk_bytes},
        {"write at 4 GiB", disk_command_write, std::int64_t{1} << 32, 'x', -1, disk_bytes},
    };
    for (int which : {0, 1}) {
        for (const DiskCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", disk " + std::to_string(which));
            open(which);
            // A known value in the other disk's data word shows that serving one disk never writes
            // into the other disk's block.
            memory.set_word(disk_data_word(1 - which), 0x5A5A);
            command(c.command, c.position, c.data);
            EXPECT_EQ(memory.word(disk_data_word(which)), c.result);
            // A served command leaves command + 1 in the command word, even when it is refused
            // with -1.
            EXPECT_EQ(memory.word(disk_command_word(which)), c.command + 1);
            // Through another handle at once: nothing waits in a buffer.
            EXPECT_EQ(read("disk.bin"), c.file);
            EXPECT_EQ(memory.word(disk_data_word(1 - which)), 0x5A5A) << "the other disk's block";
            close_data_file(disk.file);
            // Closing and resetting before the next open keeps only one descriptor open at a time.
            disk = DiskState{};
        }
    }
}

TEST_F(Disk, ReadThatFindsNoByteGivesMinusOne) {
    open(0);
    // Position 5 is inside the size measured at open but past the file's new end, so the read
    // finds no byte and still completes.
    std::filesystem::resize_file(dir / "disk.bin", 4);  // the measured size stays 8
    command(disk_command_read, 5);
    EXPECT_EQ(memory.word(disk_data_word(0)), -1);
    EXPECT_EQ(memory.word(disk_command_word(0)), disk_command_read_done);
}

TEST_F(Disk, OtherCommandWordValuesAreLeftAlone) {
    open(1);
    // The device serves none of these values, so each one leaves the command and data words as
    // stored and the file unchanged.
    for (std::int64_t value : {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, std::int64_t{5}, std::int64_t{6},
                               std::int64_t{-1}, std::int64_t{0x0200000000000000}}) {
        SCOPED_TRACE(value);
        command(value, 0, 0x77);
        EXPECT_EQ(memory.word(disk_command_word(1)), value);
        EXPECT_EQ(memory.word(disk_data_word(1)), 0x77);
    }
    EXPECT_EQ(read("disk.bin"), disk_bytes);
}

TEST_F(Disk, SizeIsMeasuredOnceAndTheDiskNeverGrows) {
    open(1);
    EXPECT_EQ(disk.size, disk_size);
    // Growing the file to 10 bytes after opening does not move the bound, so position 8 is still
    // refused.
    write("disk.bin", disk_bytes + "IJ");
    command(disk_command_read, disk_size);
    EXPECT_EQ(memory.word(disk_data_word(1)), -1);
}

TEST_F(Disk, OpeningWritesReadyOverAnEarlyCommand) {
    write("disk.bin", disk_bytes);
    // A command stored before the disk opens is overwritten with ready, so serving afterwards
    // writes nothing.
    memory.set_word(disk_command_word(1), disk_command_write);
    disk.disk = 1;
    ASSERT_TRUE(open_disk(disk, path("disk.bin").c_str(), false));
    EXPECT_EQ(memory.word(disk_command_word(1)), disk_command_ready);
    serve_disk_command(disk);
    EXPECT_EQ(read("disk.bin"), disk_bytes);
}

TEST_F(Disk, MissingDiskOneOpensOnceItAppears) {
    disk.disk = 1;
    // With creation off, a missing disk 1 fails to open, leaves its command word at 0 and makes no
    // file.
    EXPECT_FALSE(open_disk(disk, path("disk1.bin").c_str(), false));
    EXPECT_EQ(memory.word(disk_command_word(1)), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "disk1.bin")) << "disk 1 is never made";
    write("disk1.bin", "Q");
    ASSERT_TRUE(open_disk(disk, path("disk1.bin").c_str(), false));
    EXPECT_EQ(memory.word(disk_command_word(1)), disk_command_ready);
    EXPECT_EQ(disk.size, 1);
}

TEST_F(Disk, MissingDiskZeroIsMadeAs640MibOfZeros) {
    disk.disk = 0;
    ASSERT_TRUE(open_disk(disk, path("disk0.bin").c_str(), true));
    // 0x28000000 is 640 × 0x100000 bytes, all zero, so the last byte reads back as 0.
    EXPECT_EQ(file_size("disk0.bin"), 0x28000000);
    EXPECT_EQ(disk.size, 0x28000000);
    EXPECT_EQ(memory.word(disk_command_word(0)), disk_command_ready);
    command(disk_command_read, 0x28000000 - 1);
    EXPECT_EQ(memory.word(disk_data_word(0)), 0);
    command(disk_command_write, 0x1000, 'z');
    EXPECT_EQ(memory.word(disk_data_word(0)), 'z');
}

// A directory cannot be opened for reading and writing, even by root.
TEST_F(Disk, FileThatCannotBeOpenedForWritingLeavesTheDiskUnserved) {
    std::filesystem::create_directory(dir / "disk.bin");
    for (bool create : {false, true}) {
        disk.disk = 0;
        // With and without creation the open fails, and the directory is neither replaced nor
        // removed.
        EXPECT_FALSE(open_disk(disk, path("disk.bin").c_str(), create));
        EXPECT_EQ(memory.word(disk_command_word(0)), 0);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "disk.bin"));
    }
}

// Disks and the upload are regular files only; no open waits on a FIFO
// (whose open would wait for its other end), and the download's open of
// one without a reader fails at once too.
TEST_F(Disk, AFifoIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(path("disk.bin").c_str(), 0600), 0);
    for (bool create : {false, true}) {
        disk.disk = 0;
        EXPECT_FALSE(open_disk(disk, path("disk.bin").c_str(), create));
        EXPECT_EQ(memory.word(disk_command_word(0)), 0);
    }
    // The read-only open refuses the FIFO with EINVAL. The truncating open, with no reader at the
    // other end, fails with ENXIO instead of blocking.
    EXPECT_EQ(open_data_file_read(path("disk.bin").c_str()), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(open_data_file_truncated(path("disk.bin").c_str()), -1);
    EXPECT_EQ(errno, ENXIO);
}

TEST_F(Disk, TwoGibFilesOpenOnlyWithWideFileOffsets) {
    constexpr std::int64_t two_gib = std::int64_t{1} << 31;
    // A sparse file 2^31 + 16 bytes long, holding 'W' at 2^31 + 5, beyond what a signed 32-bit
    // offset can reach.
    write_sparse("disk.bin", two_gib + 16, two_gib + 5, 'W');
    disk.disk = 1;
    bool opened = open_disk(disk, path("disk.bin").c_str(), false);
    EXPECT_EQ(opened, wide_file_offsets);
    if (!opened) {
        EXPECT_EQ(memory.word(disk_command_word(1)), 0);
        // Without wide offsets, 2^31 - 1 bytes is the largest size a signed 32-bit offset allows;
        // its last byte, at 2^31 - 2, holds 'S'.
        write_sparse("small.bin", two_gib - 1, two_gib - 2, 'S');
        ASSERT_TRUE(open_disk(disk, path("small.bin").c_str(), false)) << "2 GiB - 1 byte";
        command(disk_command_read, two_gib - 2);
        EXPECT_EQ(memory.word(disk_data_word(1)), 'S');
        return;
    }
    command(disk_command_read, two_gib + 5);
    EXPECT_EQ(memory.word(disk_data_word(1)), 'W');
    command(disk_command_write, two_gib + 6, 'V');
    EXPECT_EQ(memory.word(disk_data_word(1)), 'V');
}

TEST_F(Disk, AfterACommandLooksRunWithoutSleepUntilTheCountdownEnds) {
    open(0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(disk_look_sleeps(disk)) << "idle look " << i;
    command(disk_command_read, 0);
    int fast = 0;
    while (!disk_look_sleeps(disk)) ++fast;
    // A command starts a countdown in which disk_fast_looks - 1 looks run without sleep; the look
    // that ends the loop sleeps, and so does the next.
    EXPECT_EQ(fast, disk_fast_looks - 1);
    EXPECT_TRUE(disk_look_sleeps(disk));
    command(disk_command_write, 0, 'a');
    EXPECT_FALSE(disk_look_sleeps(disk)) << "a write restarts the countdown";
}

}  // namespace
