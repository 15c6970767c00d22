// The sqfs command as a user starts it, on images in temporary directories;
// and the file system compiled by sqcc: the same output as gcc's build on a
// disk in memory, and files made by the guest on disk 1 read back here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

using system_test::read_file;
using system_test::shell;
using system_test::TempDir;
using system_test::write_file;

// SQFS_PATH comes from the build. Each command below is this path, a space and the arguments, run
// by shell in the test's temporary directory, so image and host file names are relative to it.
const std::string sqfs = SQFS_PATH;

// The steps share one image and depend on each other in order. For example, rm /docs succeeds only
// after both files in it are removed, and the final empty ls relies on every earlier removal.
TEST(SqfsCommand, MakesListsPutsGetsRemovesAndChecks) {
    TempDir dir("sqfs-command");
    std::string data(70000, '\0');
    // Since 13 is odd, i * 13 % 256 runs through all 256 byte values, zero included, in every 256
    // bytes (byte 20 is 260 % 256 = 4), so get must carry binary data and NULs unchanged.
    for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 13 % 256);
    write_file(dir / "data.bin", data);
    write_file(dir / "note.txt", "a note\n");

    // A command passes only with status 0 and nothing on standard error. It returns standard
    // output so listings and get - can be compared. EXPECT keeps the remaining steps running after
    // a failure.
    auto ok = [&](const std::string &command) {
        auto outcome = shell(dir, command);
        EXPECT_EQ(outcome.status, 0) << command << "\n" << outcome.err;
        EXPECT_EQ(outcome.err, "") << command;
        return outcome.out;
    };
    ok(sqfs + " mkfs disk.img 512K");
    // The K suffix multiplies by 1024, and mkfs makes the image file exactly that many bytes.
    EXPECT_EQ(std::filesystem::file_size(dir / "disk.img"), 512u * 1024);
    ok(sqfs + " mkdir disk.img /docs");
    ok(sqfs + " put disk.img data.bin /docs/data.bin");
    ok(sqfs + " put disk.img note.txt /docs");  // into the directory, under its own name
    ok(sqfs + " put disk.img note.txt /docs/note.txt");  // replaced
    std::string listing = ok(sqfs + " ls disk.img /docs");
    // A regular file is listed with "-" and its size padded to a fixed width, as 21 is padded in
    // the guest test below.
    EXPECT_NE(listing.find("-      70000 "), std::string::npos) << listing;
    EXPECT_NE(listing.find(" data.bin\n"), std::string::npos) << listing;
    // data.bin was put first and sorts first, so it must come before note.txt.
    EXPECT_LT(listing.find("data.bin"), listing.find("note.txt")) << listing;
    // After the two puts, no entry whose name contains .sqfs-put may remain in the directory.
    EXPECT_EQ(listing.find(".sqfs-put"), std::string::npos) << listing;
    std::string root = ok(sqfs + " ls disk.img");
    // The root listing must begin with a directory entry, marked "d ", and a directory's name ends
    // with a slash.
    EXPECT_EQ(root.rfind("d ", 0), 0u) << root;
    EXPECT_NE(root.find(" docs/\n"), std::string::npos) << root;
    // With "-" as destination, get writes the file's bytes to standard output.
    EXPECT_EQ(ok(sqfs + " get disk.img /docs/data.bin -"), data);
    // With no destination, get writes into the working directory under the file's own name,
    // overwriting the host's note.txt.
    ok(sqfs + " get disk.img /docs/note.txt");
    EXPECT_EQ(read_file(dir / "note.txt"), "a note\n");
    // A path without a leading slash still resolves from the image's root.
    ok(sqfs + " get disk.img docs/data.bin copy.bin");
    EXPECT_EQ(read_file(dir / "copy.bin"), data);
    ok(sqfs + " rm disk.img /docs/data.bin");
    ok(sqfs + " rm disk.img /docs/note.txt");
    ok(sqfs + " rm disk.img /docs");
    EXPECT_EQ(ok(sqfs + " ls disk.img"), "");
    // fsck prints nothing on a consistent image.
    EXPECT_EQ(ok(sqfs + " fsck disk.img"), "");
    EXPECT_NE(ok(sqfs + " --help").find("sqfs mkfs IMAGE SIZE"), std::string::npos);
}

// Each bad input: a message on standard error, a non-zero status, and the
// image as it was (byte for byte, or, where a failed put wrote and removed
// its file, the same listing and a clean check).
TEST(SqfsCommand, BadInputGivesOneMessageAndLeavesTheImageAlone) {
    struct Row {
        const char *what;
        std::string command;
        const char *message;
        // When set, the image is compared by its root listing instead of byte for byte, since the
        // command wrote and then removed a file.
        bool image_changes;
    } rows[] = {
        {"no image", "ls missing.img", "sqfs: missing.img: No such file or directory\n", false},
        {"image is a directory", "ls adir", "sqfs: adir: Is a directory\n", false},
        {"not an image", "ls zeros.img", "sqfs: zeros.img: not an sqfs image, or a damaged one (sqfs fsck tells more)\n", false},
        {"damaged image", "put damaged.img note.txt /x", "sqfs: damaged.img: not an sqfs image", false},
        {"no such path", "get disk.img /nothing -", "sqfs: /nothing: No such file or directory\n", false},
        {"no such directory", "put disk.img note.txt /no/where", "sqfs: /no/where: No such file or directory\n", false},
        {"disk full", "put disk.img big.bin /big", "sqfs: /big: No space left on device\n", true},
        {"name too long", "mkdir disk.img /" + std::string(121, 'n'), ": File name too long\n", false},
        {"put a long name", "put disk.img note.txt /" + std::string(121, 'n'), ": File name too long\n", true},
        {"host file a directory", "put disk.img adir /x", "sqfs: adir: is a directory\n", false},
        {"host file missing", "put disk.img gone.txt /x", "sqfs: gone.txt: No such file or directory\n", false},
        {"host file unwritable", "get disk.img /note.txt adir", "sqfs: adir: Is a directory\n", false},
        {"get a directory", "get disk.img / -", "sqfs: /: Is a directory\n", false},
        {"rm a full directory", "rm disk.img /full", "sqfs: /full: Directory not empty\n", false},
        {"mkdir existing", "mkdir disk.img /full", "sqfs: /full: File exists\n", false},
        {"bad size", "mkfs new.img 12Q", "sqfs: 12Q: not a size", false},
        {"too small", "mkfs new.img 4K", "sqfs: 4K: the size must be from 64K to 128M\n", false},
        {"too large", "mkfs new.img 1024M", "sqfs: 1024M: the size must be from 64K to 128M\n", false},
        {"unknown command", "format disk.img", "usage: sqfs COMMAND IMAGE", false},
        {"missing argument", "put disk.img note.txt", "usage: sqfs COMMAND IMAGE", false},
    };
    // Each row gets a fresh directory and fixture, so one failing command cannot change what the
    // next row sees.
    for (const Row &row : rows) {
        TempDir dir("sqfs-bad");
        ASSERT_EQ(shell(dir, sqfs + " mkfs disk.img 128K").status, 0);
        write_file(dir / "note.txt", "note");
        // 200000 bytes exceed the whole 128K image (131072 bytes), so putting big.bin must run out
        // of space.
        write_file(dir / "big.bin", std::string(200000, 'b'));
        // An all-zero file of an image's size, which sqfs must reject.
        write_file(dir / "zeros.img", std::string(128 * 1024, '\0'));
        std::filesystem::create_directory(dir / "adir");
        ASSERT_EQ(shell(dir, sqfs + " mkdir disk.img /full").status, 0);
        ASSERT_EQ(shell(dir, sqfs + " put disk.img note.txt /full/note.txt").status, 0);
        ASSERT_EQ(shell(dir, sqfs + " put disk.img note.txt /note.txt").status, 0);
        // The byte snapshot and the listing are taken after all setup, just before the bad command
        // runs.
        std::string image = read_file(dir / "disk.img");
        std::string damaged = image;
        // One flipped bit in byte 20 must be enough for sqfs to reject the copy.
        damaged[20] ^= 4;
        write_file(dir / "damaged.img", damaged);
        std::string listing = shell(dir, sqfs + " ls disk.img /").out;

        auto outcome = shell(dir, sqfs + " " + row.command);
        EXPECT_NE(outcome.status, 0) << row.what;
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << row.what << ": " << outcome.err;
        // Usage text may run over several lines, so only the other messages are held to one line.
        if (std::string(row.message).rfind("usage", 0) != 0) {
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << row.what << ": one line, not\n" << outcome.err;
        }
        if (row.image_changes) {
            EXPECT_EQ(shell(dir, sqfs + " ls disk.img /").out, listing) << row.what;
        } else {
            EXPECT_TRUE(read_file(dir / "disk.img") == image) << row.what;
        }
        auto check = shell(dir, sqfs + " fsck disk.img");
        EXPECT_EQ(check.status, 0) << row.what << ": " << check.out;
        // A failed mkfs must not leave new.img behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "new.img")) << row.what;
    }
}

// sqfs killed while it puts a large file over an old one, at several
// moments: the image stays consistent and the file is the old or the new
// one, whole.
TEST(SqfsCommand, KilledWhilePuttingLeavesTheOldFileOrTheNew) {
    TempDir dir("sqfs-kill");
    // The 8M image has room for the old file and the 3000000-byte new one at the same time.
    ASSERT_EQ(shell(dir, sqfs + " mkfs disk.img 8M").status, 0);
    write_file(dir / "old.bin", std::string(3000, 'o'));
    write_file(dir / "new.bin", std::string(3000000, 'n'));
    ASSERT_EQ(shell(dir, sqfs + " put disk.img old.bin /file").status, 0);
    for (const char *delay : {"0.005", "0.02", "0.05", "0.1", "0.2"}) {
        // put runs in the background and gets SIGKILL after the delay; wait reaps it. If put has
        // already finished, kill fails and its message is discarded.
        shell(dir, "(" + sqfs + " put disk.img new.bin /file & sleep " + delay + "; kill -9 $! 2>/dev/null; wait)");
        auto check = shell(dir, sqfs + " fsck disk.img");
        EXPECT_EQ(check.status, 0) << "killed after " << delay << " s: " << check.out;
        std::string file = shell(dir, sqfs + " get disk.img /file -").out;
        EXPECT_TRUE(file == read_file(dir / "old.bin") || file == read_file(dir / "new.bin"))
            << "killed after " << delay << " s: " << file.size() << " bytes";
        // The old file is restored before the next delay, so every attempt replaces a 3000-byte
        // file with the large one.
        ASSERT_EQ(shell(dir, sqfs + " put disk.img old.bin /file").status, 0);
    }
}

TEST(SqfsCommand, FsckReportsDamageWithStatusOne) {
    TempDir dir("sqfs-fsck");
    ASSERT_EQ(shell(dir, sqfs + " mkfs disk.img 64K").status, 0);
    std::string image = read_file(dir / "disk.img");
    // With eight blocks to a bitmap byte, byte 15 covers blocks 15 * 8 = 120 through 127, and only
    // the report for block 127 is checked.
    image[27 * 512 + 15] = char(0xFF);  // the bitmap: blocks 120-127 in use by nothing
    write_file(dir / "disk.img", image);
    auto outcome = shell(dir, sqfs + " fsck disk.img");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("block 127: marked in use, but nothing has it\n"), std::string::npos) << outcome.out;
    // An image of 65536 'x' bytes cannot be mounted at all. fsck then prints that single line on
    // standard output and exits with 1.
    write_file(dir / "disk.img", std::string(65536, 'x'));
    outcome = shell(dir, sqfs + " fsck disk.img");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "cannot mount: Structure needs cleaning (the file system is damaged)\n");
}

// The exercise on a disk in memory prints the same built by gcc and by
// sqcc (run by sqrun).
TEST(SqfsGuest, SqccBuildPrintsWhatGccBuildPrints) {
    TempDir dir("sqfs-guest");
    // The gcc-built exercise runs directly on the host. Its output must match the sqcc build run
    // under sqrun byte for byte and include a clean fsck result.
    auto host = shell(dir, SQFS_GUEST_TEST_HOST_PATH);
    ASSERT_EQ(host.status, 0) << host.err;
    auto guest = shell(dir, std::string(SQRUN_PATH) + " " + SQFS_GUEST_TEST_SOURCE);
    ASSERT_EQ(guest.status, 0) << guest.err;
    EXPECT_EQ(guest.out, host.out);
    EXPECT_NE(host.out.find("fsck: 0\n"), std::string::npos) << host.out;
}

// The guest writes files on disk 1, an image sqfs made; sqfs reads them.
TEST(SqfsGuest, FilesTheGuestWritesOnDiskOneReadBackOnTheHost) {
    TempDir dir("sqfs-guest-disk");
    std::filesystem::create_directory(dir / "run");
    ASSERT_EQ(shell(dir, sqfs + " mkfs run/disk1.bin 256K").status, 0);
    // With --dir run, the image sqfs just made becomes the guest's disk 1. The words after -- go
    // to the program.
    auto guest = shell(dir, std::string(SQRUN_PATH) + " " + SQFS_GUEST_TEST_SOURCE + " --dir run -- disk");
    ASSERT_EQ(guest.status, 0) << guest.out << guest.err;
    EXPECT_EQ(guest.out.find(": -"), std::string::npos) << guest.out;  // no operation failed

    auto check = shell(dir, sqfs + " fsck run/disk1.bin");
    EXPECT_EQ(check.status, 0) << check.out;
    auto listing = shell(dir, sqfs + " ls run/disk1.bin /guest");
    EXPECT_EQ(listing.status, 0);
    // 21 is the length of "Hello from the guest\n", read back below.
    EXPECT_NE(listing.out.find("-         21 "), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(" hello.txt\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("-       1500 "), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(" numbers.bin\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(" sub/\n"), std::string::npos) << listing.out;
    // No hello.tmp may be left in /guest.
    EXPECT_EQ(listing.out.find("hello.tmp"), std::string::npos) << listing.out;
    EXPECT_EQ(shell(dir, sqfs + " ls run/disk1.bin /guest/sub").out, "");
    EXPECT_EQ(shell(dir, sqfs + " get run/disk1.bin /guest/hello.txt -").out, "Hello from the guest\n");
    std::string numbers = shell(dir, sqfs + " get run/disk1.bin /guest/numbers.bin -").out;
    ASSERT_EQ(numbers.size(), 1500u);
    // Byte i must be i % 251. For example, byte 251 is 0 and byte 1499 is 1499 - 1255 = 244.
    for (size_t i = 0; i < numbers.size(); i++) ASSERT_EQ((unsigned char)numbers[i], i % 251) << i;
}

}  // namespace
