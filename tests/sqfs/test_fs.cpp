// sqfs on a disk in memory: power cut after every so many byte writes of an
// operation sequence, then replay and check; the limits (many files, a full
// disk, long names, deep trees); the POSIX-like answers; the cache's reads;
// and the checker against damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "guest/sqos/fs/sqfs.h"

namespace {

// A disk whose writes stop landing after `limit` bytes (a power cut in the
// middle of a block write keeps its first bytes); reads are counted.
struct MemoryDisk {
    // The whole disk image, zero-filled, block after block; block n starts at byte n *
    // SQFS_BLOCK_SIZE.
    std::vector<unsigned char> bytes;
    // Bytes that have landed so far, summed over every write call; fresh_disk sets it back to 0
    // after formatting, so the crash test counts only the bytes its steps write.
    long long written = 0;
    // When zero or more, each byte written once `written` has reached it is dropped.
    long long limit = -1;  // no cut
    // One count per block read, which lets the cache test measure how often sqfs goes to the disk.
    long reads = 0;

    explicit MemoryDisk(uint32_t blocks) : bytes(size_t(blocks) * SQFS_BLOCK_SIZE) {}

    // The device keeps `this` as its context, so the MemoryDisk must stay at one address while a
    // file system is mounted on it; copies of a disk each get a new device when they are mounted.
    sqfs_device device() {
        return {this, read, write, nullptr, uint32_t(bytes.size() / SQFS_BLOCK_SIZE)};
    }

    // Copies one whole block out and counts the read; it returns 0 every time, so reads never
    // fail.
    static int read(void *context, uint32_t block, unsigned char *data) {
        auto *disk = static_cast<MemoryDisk *>(context);
        disk->reads++;
        std::memcpy(data, &disk->bytes[size_t(block) * SQFS_BLOCK_SIZE], SQFS_BLOCK_SIZE);
        return 0;
    }

    // Copies byte by byte rather than with one memcpy, so a cut can fall inside a block: with
    // limit 10 and written 8, two bytes of the block land and the rest are lost.
    static int write(void *context, uint32_t block, const unsigned char *data) {
        auto *disk = static_cast<MemoryDisk *>(context);
        for (long i = 0; i < SQFS_BLOCK_SIZE; i++) {
            // Still returns 0, so sqfs goes on as if the block had been written.
            if (disk->limit >= 0 && disk->written >= disk->limit) return 0;  // lost, unknown to the writer
            disk->bytes[size_t(block) * SQFS_BLOCK_SIZE + size_t(i)] = data[i];
            disk->written++;
        }
        return 0;
    }
};

// A fixed time, so a file's mtime can be compared exactly.
int64_t test_clock() { return 1700000000; }

sqfs *mount(MemoryDisk &disk, int cache = 0) {
    sqfs_device device = disk.device();
    sqfs *fs = nullptr;
    // EXPECT rather than ASSERT, so a failed mount records a failure and returns a possibly null
    // fs for the caller to check.
    EXPECT_EQ(sqfs_mount(&fs, &device, test_clock, cache), 0);
    return fs;
}

MemoryDisk fresh_disk(uint32_t blocks) {
    MemoryDisk disk(blocks);
    sqfs_device device = disk.device();
    // Formats the whole device; the returned disk is copied by tests as a clean starting image.
    EXPECT_EQ(sqfs_mkfs(&device, 1), 0);
    disk.written = 0;
    return disk;
}

std::string fsck(MemoryDisk &disk) {
    sqfs_device device = disk.device();
    // 64 KiB of zeros, so the report stays NUL-terminated wherever the checker stops writing.
    std::string report(1 << 16, '\0');
    int problems = sqfs_fsck(&device, report.data(), long(report.size()));
    // Shrinks the string to the text the checker wrote.
    report.resize(std::strlen(report.c_str()));
    // Empty only when the checker counts no problems; problems with no text give a non-empty
    // placeholder, so the test still fails.
    return problems == 0 ? "" : report.empty() ? "problems without lines" : report;
}

std::string pattern(size_t size, int seed) {
    std::string s(size, '\0');
    // Deterministic bytes for each size and seed: i * 131 cycles through all 256 byte values, the
    // i / 509 term shifts the cycle every 509 bytes, and the seed offsets whole files from one
    // another (i = 0, seed 1 gives 7).
    for (size_t i = 0; i < size; i++) s[i] = char((i * 131 + size_t(seed) * 7 + i / 509) & 0xFF);
    return s;
}

int write_file(sqfs *fs, const std::string &path, const std::string &content, int flags = SQFS_CREATE | SQFS_TRUNCATE) {
    int handle = sqfs_open(fs, path.c_str(), SQFS_WRITE | flags);
    if (handle < 0) return handle;
    // Empty content skips the write call, so creating or truncating to an empty file is a plain
    // open and close.
    long written = content.empty() ? 0 : sqfs_write(fs, handle, content.data(), long(content.size()));
    // The handle is closed even when the write failed; a write error is reported before the
    // close's result.
    int closed = sqfs_close(fs, handle);
    if (written < 0) return int(written);
    // A short write with no error code counts as a full disk.
    if (written != long(content.size())) return SQFS_ENOSPC;
    return closed;
}

std::string read_file(sqfs *fs, const std::string &path) {
    int handle = sqfs_open(fs, path.c_str(), SQFS_READ);
    // Errors come back as "<message>", so a comparison against file content shows which error it
    // was.
    if (handle < 0) return "<" + std::string(sqfs_strerror(handle)) + ">";
    std::string content;
    // 700 bytes is not a multiple of the 512-byte block that the 1 MiB, 2048-block fixture
    // implies, so reads cross block boundaries.
    char buffer[700];
    long n;
    while ((n = sqfs_read(fs, handle, buffer, sizeof buffer)) > 0) content.append(buffer, size_t(n));
    sqfs_close(fs, handle);
    return content;
}

// Every path under dir: directories end in '/', files map to their bytes.
void snapshot(sqfs *fs, const std::string &dir, std::map<std::string, std::string> &tree) {
    sqfs_dirent entry;
    long cursor = 0;
    int status;
    // readdir returns 1 for each entry and advances the cursor; 0 ends the listing, and anything
    // else is an error checked after the loop.
    while ((status = sqfs_readdir(fs, dir.c_str(), &cursor, &entry)) == 1) {
        // Avoids a double slash under the root: "/" and "d" give "/d", then "/d" and "a" give
        // "/d/a".
        std::string path = dir + (dir == "/" ? "" : "/") + entry.name;
        if (entry.kind == SQFS_KIND_DIR) {
            // A trailing slash marks a directory, so the key of a directory can never equal the
            // key of a file.
            tree[path + "/"] = "";
            snapshot(fs, path, tree);
        } else {
            tree[path] = read_file(fs, path);
        }
    }
    // Non-zero here means the listing ended with an error rather than at its end.
    EXPECT_EQ(status, 0) << dir;
}

// The root itself gets no key; a tree holding only "/many" and its 250 files has 251 keys.
std::map<std::string, std::string> snapshot(sqfs *fs) {
    std::map<std::string, std::string> tree;
    snapshot(fs, "/", tree);
    return tree;
}

using Tree = std::map<std::string, std::string>;

// One step of the sequence: what it does, and the tree after it. A step
// that writes a file's data names it: until it completes, that file may
// hold any prefix of its new content.
struct Step {
    std::string name;
    std::function<int(sqfs *)> run;
    std::function<void(Tree &)> expect;
    // The file's path, or empty when the step writes no file data.
    std::string written;
};

// A name much longer than the others in the sequence, used for a directory entry that the final
// rename carries along.
const std::string long_name(70, 'L');

std::vector<Step> crash_sequence() {
    // Files of several sizes, so some steps fit in a few blocks and /big (about 79 blocks of 512
    // bytes) needs the file's indirect blocks.
    std::string a = pattern(3000, 1), b = pattern(700, 2), big = pattern(40000, 3), small = pattern(100, 4);
    return {
        {"mkdir /d", [](sqfs *fs) { return sqfs_mkdir(fs, "/d"); }, [](Tree &t) { t["/d/"] = ""; }, ""},
        {"create /d/a", [a](sqfs *fs) { return write_file(fs, "/d/a", a); }, [a](Tree &t) { t["/d/a"] = a; }, "/d/a"},
        {"mkdir /d/e", [](sqfs *fs) { return sqfs_mkdir(fs, "/d/e"); }, [](Tree &t) { t["/d/e/"] = ""; }, ""},
        {"create /b", [b](sqfs *fs) { return write_file(fs, "/b", b); }, [b](Tree &t) { t["/b"] = b; }, "/b"},
        {"rename across directories", [](sqfs *fs) { return sqfs_rename(fs, "/d/a", "/d/e/a2"); },
         [](Tree &t) {
             t["/d/e/a2"] = t["/d/a"];
             t.erase("/d/a");
         },
         ""},
        {"rename over a file", [](sqfs *fs) { return sqfs_rename(fs, "/b", "/d/e/a2"); },
         [](Tree &t) {
             t["/d/e/a2"] = t["/b"];
             t.erase("/b");
         },
         ""},
        {"create /big", [big](sqfs *fs) { return write_file(fs, "/big", big); }, [big](Tree &t) { t["/big"] = big; }, "/big"},
        {"unlink", [](sqfs *fs) { return sqfs_unlink(fs, "/d/e/a2"); }, [](Tree &t) { t.erase("/d/e/a2"); }, ""},
        {"rmdir", [](sqfs *fs) { return sqfs_rmdir(fs, "/d/e"); }, [](Tree &t) { t.erase("/d/e/"); }, ""},
        {"truncate and rewrite /big", [small](sqfs *fs) { return write_file(fs, "/big", small); },
         [small](Tree &t) { t["/big"] = small; }, "/big"},
        {"mkdir a long name", [](sqfs *fs) { return sqfs_mkdir(fs, ("/d/" + long_name).c_str()); },
         [](Tree &t) { t["/d/" + long_name + "/"] = ""; }, ""},
        {"rename a directory", [](sqfs *fs) { return sqfs_rename(fs, "/d", "/moved"); },
         [](Tree &t) {
             Tree moved;
             // Every key under "/d/" moves: substr(3) drops "/d/", so "/d/" becomes "/moved/" and
             // "/d/LLL.../" becomes "/moved/LLL.../"; keys such as "/big" stay as they are.
             for (auto &[path, content] : t) moved[path.rfind("/d/", 0) == 0 ? "/moved/" + path.substr(3) : path] = content;
             t = moved;
         },
         ""},
    };
}

// The empty string is a prefix of everything, so a file left empty by the cut still matches.
bool is_prefix(const std::string &part, const std::string &whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

TEST(SqfsCrash, EveryCutLeavesAConsistentImageWithEachStepWhollyDoneOrUndone) {
    std::vector<Step> steps = crash_sequence();
    MemoryDisk formatted = fresh_disk(256);

    // The uncut run: the writes each step ends at. Then the tree after
    // each step, as the model has it and as the steps so far leave it.
    std::vector<long long> ends;
    {
        // Each run starts from its own copy of the formatted image.
        MemoryDisk disk = formatted;
        sqfs *fs = mount(disk);
        for (const Step &step : steps) {
            ASSERT_EQ(step.run(fs), 0) << step.name;
            // ends[k] is the byte count at which step k finished; the counts never decrease, which
            // upper_bound needs below.
            ends.push_back(disk.written);
        }
        // Any bytes unmount writes come after ends.back() and are never cut.
        ASSERT_EQ(sqfs_unmount(fs), 0);
    }
    // trees[k] is the model's tree after the first k steps; trees[0] is empty.
    std::vector<Tree> trees{Tree{}};
    for (size_t done = 1; done <= steps.size(); done++) {
        Tree next = trees.back();
        steps[done - 1].expect(next);
        trees.push_back(next);
        MemoryDisk disk = formatted;
        sqfs *fs = mount(disk);
        // Replaying on a fresh disk and comparing checks the model itself before any cut is judged
        // against it.
        for (size_t i = 0; i < done; i++) steps[i].run(fs);
        ASSERT_EQ(snapshot(fs), next) << steps[done - 1].name;
        sqfs_unmount(fs);
    }

    std::vector<long long> cuts;
    long long total = ends.back();
    // About 3000 cuts spread evenly over the run; the max keeps the stride at least 1 when fewer
    // than 3000 bytes are written.
    for (long long n = 0; n < total; n += std::max(1LL, total / 3000)) cuts.push_back(n);
    for (long long end : ends) {
        // Two bytes either side of each step's end, where one step commits and the next starts; a
        // repeated cut is only run twice.
        for (long long n = end - 2; n <= end + 2; n++) {
            if (n >= 0 && n < total) cuts.push_back(n);
        }
    }

    for (long long cut : cuts) {
        MemoryDisk disk = formatted;
        disk.limit = cut;
        sqfs *fs = mount(disk);
        for (const Step &step : steps) step.run(fs);
        sqfs_unmount(fs);  // its writes are lost too: the cut comes before the end
        // Writes land again, so the checker and the next mount (which replays the journal) can
        // write.
        disk.limit = -1;

        // Steps wholly done before the cut: with ends {100, 250, ...}, cut 250 gives 2, since step
        // 2 ended exactly at 250 bytes, while cut 249 gives 1.
        size_t done = size_t(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
        ASSERT_EQ(fsck(disk), "") << "cut at byte " << cut;
        sqfs *after = mount(disk);
        ASSERT_NE(after, nullptr);
        Tree tree = snapshot(after);
        sqfs_unmount(after);
        // Every cut is below ends.back(), so done is always below the step count and trees[done +
        // 1] exists.
        ASSERT_LT(done, steps.size());
        const Step &cut_step = steps[done];
        // The step in flight is either not applied at all or wholly applied.
        bool matches = tree == trees[done] || tree == trees[done + 1];
        // Only a step that writes file data gets the weaker rule.
        if (!matches && !cut_step.written.empty()) {
            // The file being written: any prefix of its new content.
            Tree expected = trees[done + 1];
            auto found = tree.find(cut_step.written);
            // The file must exist and hold a prefix of its new bytes, and every other key must
            // equal the tree after the step.
            if (found != tree.end() && is_prefix(found->second, expected[cut_step.written])) {
                expected[cut_step.written] = found->second;
                matches = tree == expected;
            }
        }
        ASSERT_TRUE(matches) << "cut at byte " << cut << " during " << cut_step.name;
    }
}

// Each test gets a fresh formatted 2048-block disk, mounted without a cache.
class SqfsDisk : public ::testing::Test {
protected:
    // Declared before fs, so the disk exists when fs's initializer mounts it.
    MemoryDisk disk = fresh_disk(2048);  // 1 MiB
    sqfs *fs = mount(disk);

    void TearDown() override {
        if (fs) {
            EXPECT_EQ(sqfs_unmount(fs), 0);
        }
        // Every test ends with a consistency check of the image, even after a failure.
        EXPECT_EQ(fsck(disk), "");
    }

    // Unmounting and mounting again shows the results were written to the disk and not only kept
    // in memory; cache is passed through to sqfs_mount.
    void remount(int cache = 0) {
        ASSERT_EQ(sqfs_unmount(fs), 0);
        fs = mount(disk, cache);
    }

    uint32_t free_blocks() {
        struct sqfs_statfs st;
        // The status is not checked; the test relies only on free_blocks.
        sqfs_statfs(fs, &st);
        return st.free_blocks;
    }
};

TEST_F(SqfsDisk, TwoHundredFiftyFilesInOneDirectory) {
    ASSERT_EQ(sqfs_mkdir(fs, "/many"), 0);
    for (int i = 0; i < 250; i++)
        ASSERT_EQ(write_file(fs, "/many/file" + std::to_string(i), "content " + std::to_string(i)), 0) << i;
    remount();
    Tree tree = snapshot(fs);
    // 250 files plus the "/many/" key.
    EXPECT_EQ(tree.size(), 251u);
    for (int i = 0; i < 250; i++) EXPECT_EQ(tree["/many/file" + std::to_string(i)], "content " + std::to_string(i));
    // Removes the 125 even-numbered files.
    for (int i = 0; i < 250; i += 2) ASSERT_EQ(sqfs_unlink(fs, ("/many/file" + std::to_string(i)).c_str()), 0);
    // Freed entries are reused before the directory grows.
    struct sqfs_stat before, after;
    ASSERT_EQ(sqfs_stat(fs, "/many", &before), 0);
    ASSERT_EQ(write_file(fs, "/many/again", "x"), 0);
    ASSERT_EQ(sqfs_stat(fs, "/many", &after), 0);
    // An unchanged directory size means the new entry took a freed slot.
    EXPECT_EQ(before.size, after.size);
    // 125 files left, plus "again" and "/many/".
    EXPECT_EQ(snapshot(fs).size(), 127u);
}

TEST_F(SqfsDisk, AFileAsBigAsTheFreeSpace) {
    int handle = sqfs_open(fs, "/all", SQFS_WRITE | SQFS_CREATE);
    ASSERT_GE(handle, 0);
    uint32_t free_at_start = free_blocks();
    // One byte per free block's worth, so it cannot all fit once the file needs blocks of its own
    // for indirection.
    std::string content = pattern(size_t(free_at_start) * SQFS_BLOCK_SIZE, 5);
    long written = sqfs_write(fs, handle, content.data(), long(content.size()));
    // The file's indirect blocks take their share: all but those hold data.
    EXPECT_GT(written, long(content.size()) - 32 * SQFS_BLOCK_SIZE);
    // Less than everything, yet within 32 blocks of it.
    EXPECT_LT(written, long(content.size()));
    EXPECT_EQ(free_blocks(), 0u);
    // Once the disk is full, even one more byte is refused with ENOSPC.
    EXPECT_EQ(sqfs_write(fs, handle, "x", 1), SQFS_ENOSPC);
    ASSERT_EQ(sqfs_close(fs, handle), 0);
    EXPECT_EQ(fsck(disk), "");
    remount();
    // Only the bytes the write accepted survive the remount.
    EXPECT_EQ(read_file(fs, "/all"), content.substr(0, size_t(written)));
    ASSERT_EQ(sqfs_unlink(fs, "/all"), 0);
    // Unlinking returns every block, indirect ones included.
    EXPECT_EQ(free_blocks(), free_at_start);
}

TEST_F(SqfsDisk, NamesUpTo120BytesAndNestedDirectories) {
    // A name exactly SQFS_NAME_MAX long is accepted; one byte more is refused, whether as the last
    // component or, at the mkdir below, as a middle one.
    std::string longest(SQFS_NAME_MAX, 'n');
    longest[0] = 'A';
    ASSERT_EQ(write_file(fs, "/" + longest, "long"), 0);
    EXPECT_EQ(write_file(fs, "/" + longest + "x", "long"), SQFS_ENAMETOOLONG);
    EXPECT_EQ(sqfs_mkdir(fs, ("/" + longest + "x/y").c_str()), SQFS_ENAMETOOLONG);

    std::string path;
    for (int depth = 0; depth < 30; depth++) {
        // Each component is "levelN" and 60 'd's, so thirty levels make a path of about 2030
        // bytes, far longer than any single name.
        path += "/level" + std::to_string(depth) + std::string(60, 'd');
        ASSERT_EQ(sqfs_mkdir(fs, path.c_str()), 0) << depth;
    }
    ASSERT_EQ(write_file(fs, path + "/leaf", "deep"), 0);
    remount();
    Tree tree = snapshot(fs);
    EXPECT_EQ(tree["/" + longest], "long");
    EXPECT_EQ(tree[path + "/leaf"], "deep");
    // Going up with ".." and back down by the last component's name, then through ".", resolves to
    // the same leaf.
    EXPECT_EQ(read_file(fs, path + "/../" + path.substr(path.rfind('/') + 1) + "/./leaf"), "deep");

    // The first component, "/level0ddd...", the top of the nested tree.
    std::string top = path.substr(0, path.find('/', 1));
    ASSERT_EQ(sqfs_rename(fs, top.c_str(), "/top"), 0);
    EXPECT_EQ(read_file(fs, "/top" + path.substr(top.size()) + "/leaf"), "deep");
    // The renamed tree still holds the whole chain, so rmdir refuses it.
    EXPECT_EQ(sqfs_rmdir(fs, "/top"), SQFS_ENOTEMPTY);
}

TEST_F(SqfsDisk, RenameReplacesAFileAsPosixDoesAndRefusesTheRest) {
    ASSERT_EQ(write_file(fs, "/old", pattern(20000, 6)), 0);
    ASSERT_EQ(write_file(fs, "/new", "new content"), 0);
    uint32_t free_before = free_blocks();
    ASSERT_EQ(sqfs_rename(fs, "/new", "/old"), 0);
    EXPECT_EQ(read_file(fs, "/old"), "new content");
    EXPECT_EQ(read_file(fs, "/new"), "<No such file or directory>");
    // 20000 bytes is about 40 blocks of 512, so more than 30 blocks come back when /old is
    // replaced.
    EXPECT_GT(free_blocks(), free_before + 30);  // the replaced file's blocks are free

    ASSERT_EQ(sqfs_mkdir(fs, "/dir"), 0);
    ASSERT_EQ(sqfs_mkdir(fs, "/full"), 0);
    ASSERT_EQ(write_file(fs, "/full/f", "f"), 0);
    ASSERT_EQ(sqfs_mkdir(fs, "/empty"), 0);
    // The rows run in order and the last three succeed: renaming to the same name changes nothing,
    // "/dir" replaces the empty "/empty", and "/full" then moves into that directory.
    struct Row {
        const char *from, *to;
        int expected;
    } rows[] = {
        {"/old", "/dir", SQFS_EISDIR},       {"/dir", "/old", SQFS_ENOTDIR},        {"/dir", "/full", SQFS_ENOTEMPTY},
        {"/dir", "/dir/sub", SQFS_EINVAL},   {"/missing", "/x", SQFS_ENOENT},       {"/old", "/missing/x", SQFS_ENOENT},
        {"/", "/x", SQFS_EBUSY},             {"/old", "/old/x", SQFS_ENOTDIR},      {"/old", "/old", 0},
        {"/dir", "/empty", 0},               {"/full", "/empty/full", 0},
    };
    for (const Row &row : rows) EXPECT_EQ(sqfs_rename(fs, row.from, row.to), row.expected) << row.from << " -> " << row.to;
    remount();
    // "/dir" is gone, having replaced "/empty", and "/full" now lives at "/empty/full".
    EXPECT_EQ(snapshot(fs), (Tree{{"/old", "new content"}, {"/empty/", ""}, {"/empty/full/", ""}, {"/empty/full/f", "f"}}));
}

TEST_F(SqfsDisk, ErrorsOfTheOtherOperations) {
    ASSERT_EQ(sqfs_mkdir(fs, "/dir"), 0);
    ASSERT_EQ(write_file(fs, "/dir/file", "data"), 0);
    // Kept open so that unlinking the file returns EBUSY.
    int open_handle = sqfs_open(fs, "/dir/file", SQFS_READ);
    ASSERT_GE(open_handle, 0);
    struct Row {
        const char *what;
        std::function<int()> run;
        int expected;
    } rows[] = {
        {"rmdir a non-empty directory", [&] { return sqfs_rmdir(fs, "/dir"); }, SQFS_ENOTEMPTY},
        {"rmdir a file", [&] { return sqfs_rmdir(fs, "/dir/file"); }, SQFS_ENOTDIR},
        {"rmdir the root", [&] { return sqfs_rmdir(fs, "/"); }, SQFS_EBUSY},
        {"unlink a directory", [&] { return sqfs_unlink(fs, "/dir"); }, SQFS_EISDIR},
        {"unlink an open file", [&] { return sqfs_unlink(fs, "/dir/file"); }, SQFS_EBUSY},
        {"unlink a missing file", [&] { return sqfs_unlink(fs, "/dir/none"); }, SQFS_ENOENT},
        {"mkdir over a file", [&] { return sqfs_mkdir(fs, "/dir/file"); }, SQFS_EEXIST},
        {"mkdir the root", [&] { return sqfs_mkdir(fs, "/"); }, SQFS_EEXIST},
        {"mkdir below a file", [&] { return sqfs_mkdir(fs, "/dir/file/sub"); }, SQFS_ENOTDIR},
        {"open a directory", [&] { return sqfs_open(fs, "/dir", SQFS_READ); }, SQFS_EISDIR},
        {"open without create", [&] { return sqfs_open(fs, "/dir/new", SQFS_WRITE); }, SQFS_ENOENT},
        {"open without read or write", [&] { return sqfs_open(fs, "/dir/file", SQFS_CREATE); }, SQFS_EINVAL},
        {"write a read handle", [&] { return int(sqfs_write(fs, open_handle, "x", 1)); }, SQFS_EBADF},
        {"read a bad handle", [&] { return int(sqfs_read(fs, 99, nullptr, 1)); }, SQFS_EBADF},
        {"seek before the start", [&] { return int(sqfs_seek(fs, open_handle, -1, SQFS_SEEK_SET)); }, SQFS_EINVAL},
        {"readdir a file", [&] { long c = 0; sqfs_dirent e; return sqfs_readdir(fs, "/dir/file", &c, &e); }, SQFS_ENOTDIR},
    };
    // Each row is expected to fail, so the tree and the handle are unchanged between rows.
    for (const Row &row : rows) EXPECT_EQ(row.run(), row.expected) << row.what;
    ASSERT_EQ(sqfs_close(fs, open_handle), 0);
    EXPECT_EQ(sqfs_unlink(fs, "/dir/file"), 0);
    EXPECT_EQ(sqfs_rmdir(fs, "/dir"), 0);

    // The handle opened earlier is closed by now, so exactly SQFS_MAX_OPEN handles fill the table.
    int handles[SQFS_MAX_OPEN];
    ASSERT_EQ(write_file(fs, "/f", "f"), 0);
    // Each open of the same file takes its own handle.
    for (int &h : handles) ASSERT_GE(h = sqfs_open(fs, "/f", SQFS_READ), 0);
    EXPECT_EQ(sqfs_open(fs, "/f", SQFS_READ), SQFS_EMFILE);
    for (int h : handles) sqfs_close(fs, h);
}

TEST_F(SqfsDisk, OpenFlagsSeekHolesAndTimes) {
    ASSERT_EQ(write_file(fs, "/f", "hello"), 0);
    // The flags replace the default ones, so this opens with write and append but without create
    // or truncate.
    ASSERT_EQ(write_file(fs, "/f", " world", SQFS_APPEND), 0);
    EXPECT_EQ(read_file(fs, "/f"), "hello world");
    int handle = sqfs_open(fs, "/f", SQFS_READ | SQFS_WRITE);
    // Seeking past the end is allowed and leaves a hole up to the next write.
    ASSERT_EQ(sqfs_seek(fs, handle, 30000, SQFS_SEEK_SET), 30000);
    ASSERT_EQ(sqfs_write(fs, handle, "end", 3), 3);
    // After the write the position is 30003; moving back 4 gives 29999, the last byte of the hole.
    ASSERT_EQ(sqfs_seek(fs, handle, -4, SQFS_SEEK_CUR), 29999);
    char buffer[8] = {};
    // Only 4 bytes remain before the end: one hole byte and "end".
    EXPECT_EQ(sqfs_read(fs, handle, buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), std::string("\0end", 4));
    ASSERT_EQ(sqfs_close(fs, handle), 0);
    // 11 bytes of "hello world", zeros from byte 11 to 29999, then "end" at 30000.
    std::string expected = "hello world" + std::string(30000 - 11, '\0') + "end";
    EXPECT_EQ(read_file(fs, "/f"), expected);
    // The default flags include truncate, so the 30003-byte file shrinks to 5 bytes.
    ASSERT_EQ(write_file(fs, "/f", "short"), 0);  // truncates
    EXPECT_EQ(read_file(fs, "/f"), "short");
    struct sqfs_stat st;
    ASSERT_EQ(sqfs_stat(fs, "/f", &st), 0);
    EXPECT_EQ(st.kind, SQFS_KIND_FILE);
    EXPECT_EQ(st.size, 5);
    // The modification time comes from test_clock.
    EXPECT_EQ(st.mtime, test_clock());
}

TEST_F(SqfsDisk, ReadsComeFromTheCacheOncePerBlock) {
    // 102400 bytes, 200 blocks of 512.
    std::string content = pattern(100 * 1024, 7);
    ASSERT_EQ(write_file(fs, "/hundred", content), 0);
    // A small cache: reading in 100-byte pieces reads each block once.
    remount(40);
    // Counted only after the remount, so the mount's own reads are left out.
    disk.reads = 0;
    int handle = sqfs_open(fs, "/hundred", SQFS_READ);
    std::string back;
    char piece[100];
    long n;
    while ((n = sqfs_read(fs, handle, piece, sizeof piece)) > 0) back.append(piece, size_t(n));
    sqfs_close(fs, handle);
    EXPECT_EQ(back, content);
    // 200 data blocks plus a little room for the inode, indirect blocks and directory.
    EXPECT_LT(disk.reads, 200 + 10);
    // A cache that holds the file: a second reading reads nothing.
    remount(260);
    EXPECT_EQ(read_file(fs, "/hundred"), content);
    disk.reads = 0;
    EXPECT_EQ(read_file(fs, "/hundred"), content);
    // The second reading finds every block in the cache.
    EXPECT_EQ(disk.reads, 0);
}

// Damage of each kind is found, and a line says what it is.
TEST(SqfsFsck, FindsDamage) {
    // A small image with a directory, a file of several blocks and a file of a few bytes, so every
    // kind of damage has something to hit.
    MemoryDisk formatted = fresh_disk(256);
    {
        sqfs *fs = mount(formatted);
        ASSERT_EQ(sqfs_mkdir(fs, "/d"), 0);
        ASSERT_EQ(write_file(fs, "/d/a", pattern(12000, 8)), 0);
        ASSERT_EQ(write_file(fs, "/b", "bee"), 0);
        ASSERT_EQ(sqfs_unmount(fs), 0);
    }
    // The undamaged image is clean, so each finding below comes from its own damage.
    ASSERT_EQ(fsck(formatted), "");
    // Mount would write the last transaction's blocks home again, over the
    // damage below: clear the journal's header (the blocks are home).
    std::fill_n(formatted.bytes.begin() + SQFS_BLOCK_SIZE, SQFS_BLOCK_SIZE, 0);
    ASSERT_EQ(fsck(formatted), "");
    // The layout of a 256-block image: journal 1-26, bitmap 27, inodes
    // 28-35 (4 a block: the root is 1, /d 2, /d/a 3, /b 4), data from 36.
    const size_t bitmap = 27 * SQFS_BLOCK_SIZE, inodes = 28 * SQFS_BLOCK_SIZE;
    // Each inode is 128 bytes and inode n starts (n - 1) * 128 bytes into the table: /d/a is at 2
    // * 128 and /b at 3 * 128, and byte 1 of an inode is its kind; the rows clear bitmap byte 4,
    // which holds the bit of data block 36, set the low bit of the last bitmap byte, copy 4 bytes
    // at offset 24 from /d/a's inode into /b's, mark unused inode 6 in use, zero /b's whole inode,
    // or flip one superblock byte.
    struct Row {
        const char *what;
        std::function<void(std::vector<unsigned char> &)> damage;
        const char *found;
    } rows[] = {
        {"superblock", [](auto &b) { b[100] ^= 1; }, "cannot mount"},
        {"a used block marked free", [&](auto &b) { b[bitmap + 36 / 8] = 0; }, "in use, but marked free"},
        {"a free block marked used", [&](auto &b) { b[bitmap + 255 / 8] |= 1; }, "marked in use, but nothing has it"},
        {"two files share a block",
         [&](auto &b) { std::memcpy(&b[inodes + 3 * 128 + 24], &b[inodes + 2 * 128 + 24], 4); }, "in use twice"},
        {"an inode without an entry", [&](auto &b) { b[inodes + 5 * 128 + 1] = 1; }, "inode 6: named by 0 entries"},
        {"an entry naming a free inode", [&](auto &b) { std::memset(&b[inodes + 3 * 128], 0, 128); },
         "names free inode 4"},
        {"a block past a file's end", [&](auto &b) { b[inodes + 3 * 128 + 15] = 0; /* /b's size 3 -> 0 */ }, "past the end"},
        {"an unknown kind", [&](auto &b) { b[inodes + 3 * 128 + 1] = 9; }, "unknown kind 9"},
    };
    // Each damage is applied to its own copy of the clean image, so no two damages mix.
    for (const Row &row : rows) {
        MemoryDisk disk = formatted;
        row.damage(disk.bytes);
        std::string report = fsck(disk);
        // Only the one expected line is looked for; other lines the damage causes are allowed.
        EXPECT_NE(report.find(row.found), std::string::npos) << row.what << ":\n" << report;
    }
}

}  // namespace
