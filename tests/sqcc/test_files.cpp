// The C library's files under sqrun: kept inside the run directory whatever
// the path, handles and request bounds checked, large files whole, streams
// written out at exit; errno's messages as the host's C library words them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using system_test::read_file;
using system_test::shell;
using system_test::TempDir;
using system_test::write_file;

// Every way out of the run directory is refused with EACCES and leaves the
// files outside alone; symbolic links that stay inside work. Also: the cap
// on open files, and requests whose buffer or block lies past the end of
// guest memory.
const char confinement_program[] = R"(#include <errno.h>
#include <machine.h>
#include <stdio.h>
#include <string.h>

long __sq_host(long kind, long *block);

static void try_open(const char *path, const char *mode) {
    errno = 0;
    FILE *f = fopen(path, mode);
    char line[32] = "";
    if (f && mode[0] == 'r') fgets(line, sizeof line, f);
    printf("%s %s: %s %s", mode, path, f ? "opened" : strerror(errno), f ? line : "\n");
    if (f) fclose(f);
}

int main(void) {
    try_open("inside.txt", "r");
    try_open("in_link", "r");
    try_open("sub/up_link", "r");
    try_open("sub/../inside.txt", "r");
    try_open("../outside.txt", "r");
    try_open("sub/../../outside.txt", "r");
    try_open(ABSOLUTE_OUTSIDE, "r");
    try_open("out_link", "r");
    try_open("out_dir/outside.txt", "r");
    try_open("../made.txt", "w");
    try_open("out_dir/made.txt", "a");
    try_open("out_link", "w");
    int status = remove("../outside.txt");
    printf("remove ../outside.txt %d %s\n", status, strerror(errno));
    status = remove("out_dir/outside.txt");
    printf("remove out_dir/outside.txt %d %s\n", status, strerror(errno));
    status = rename("inside.txt", "../moved.txt");
    printf("rename to ../moved.txt %d %s\n", status, strerror(errno));
    status = rename("out_dir/outside.txt", "taken.txt");
    printf("rename from out_dir %d %s\n", status, strerror(errno));
    status = rename("inside.txt", "sub/renamed.txt");
    printf("rename into sub %d, back %d\n", status, rename("sub/renamed.txt", "inside.txt"));

    FILE *files[70];
    int opened = 0;
    while (opened < 70 && (files[opened] = fopen("inside.txt", "r"))) opened++;
    printf("open at once: %d, then %s\n", opened, strerror(errno));
    while (opened > 0) fclose(files[--opened]);

    FILE *f = fopen("inside.txt", "r");
    long handle = -1;
    for (long h = 0; h < 64 && handle < 0; h++) {
        long block[3] = {h, 0, 0};
        if (__sq_host(console_kind_seek, block) >= 0) handle = h;
    }
    long past_end[3] = {handle, guest_memory_size - 4, 8};
    printf("read past the end %ld, ", __sq_host(console_kind_file_read, past_end));
    printf("write past the end %ld, ", __sq_host(console_kind_file_write, past_end));
    long negative[3] = {handle, 4096, -1};
    printf("negative count %ld, ", __sq_host(console_kind_file_read, negative));
    printf("block past the end %ld, ", __sq_host(console_kind_close, (long *)(guest_memory_size - 16)));
    long closed[3] = {63, 0, 0};
    printf("unknown handle %ld\n", __sq_host(console_kind_close, closed));
    fclose(f);
    return 0;
}
)";

// Each refused open prints strerror, a space and a newline, hence "denied \n"; a successful read
// shows the file's line with its own newline. ABSOLUTE is replaced by the real path before
// comparing. Of 70 opens 64 are expected to succeed, and the last line expects one negative code
// for each out-of-range block or count and another for handle 63.
const char confinement_output[] =
    "r inside.txt: opened inside\n"
    "r in_link: opened inside\n"
    "r sub/up_link: opened inside\n"
    "r sub/../inside.txt: opened inside\n"
    "r ../outside.txt: Permission denied \n"
    "r sub/../../outside.txt: Permission denied \n"
    "r ABSOLUTE: Permission denied \n"
    "r out_link: Permission denied \n"
    "r out_dir/outside.txt: Permission denied \n"
    "w ../made.txt: Permission denied \n"
    "a out_dir/made.txt: Permission denied \n"
    "w out_link: Permission denied \n"
    "remove ../outside.txt -1 Permission denied\n"
    "remove out_dir/outside.txt -1 Permission denied\n"
    "rename to ../moved.txt -1 Permission denied\n"
    "rename from out_dir -1 Permission denied\n"
    "rename into sub 0, back 0\n"
    "open at once: 64, then Too many open files\n"
    "read past the end -22, write past the end -22, negative count -22, block past the end -22, unknown handle -9\n";

// Builds dir/outside.txt beside a run directory holding inside.txt, a sub directory and four
// links: in_link and sub/up_link resolve to inside.txt, out_link to the outside file and out_dir
// to dir itself.
TEST(Files, StayInsideTheRunDirectory) {
    TempDir dir("sqcc-files");
    write_file(dir / "outside.txt", "outside\n");
    write_file(dir / "run" / "inside.txt", "inside\n");
    fs::create_directory(dir / "run" / "sub");
    fs::create_symlink("inside.txt", dir / "run" / "in_link");
    fs::create_symlink("../inside.txt", dir / "run" / "sub" / "up_link");
    fs::create_symlink("../outside.txt", dir / "run" / "out_link");
    fs::create_symlink("..", dir / "run" / "out_dir");
    std::string absolute = (dir / "outside.txt").string();
    std::string source = confinement_program;
    // The program learns the outside file's absolute path through a #define put before its first
    // line.
    source.insert(0, "#define ABSOLUTE_OUTSIDE \"" + absolute + "\"\n");
    write_file(dir / "confined.c", source);
    std::string expected = confinement_output;
    // Swaps the eight letters of ABSOLUTE for the same path, so both sides name it alike.
    expected.replace(expected.find("ABSOLUTE"), 8, absolute);

    // SQRUN_PATH is pasted into the single-quoted command; --dir run makes run the run directory
    // while confined.c sits one level up.
    auto r = shell(dir, "'" SQRUN_PATH "' --timeout 60 --dir run confined.c");
    EXPECT_EQ(r.out, expected) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // Contents must be unchanged after every refused open, remove and rename; inside.txt is back
    // because the program renamed it into sub and back again.
    EXPECT_EQ(read_file(dir / "outside.txt"), "outside\n");
    EXPECT_EQ(read_file(dir / "run" / "inside.txt"), "inside\n");
    // Checks that dir holds none of the three names used by the refused writes and renames.
    for (const char* made : {"made.txt", "moved.txt", "taken.txt"}) EXPECT_FALSE(fs::exists(dir / made)) << made;

    // The debugger's runs serve the same requests; without --dir the files
    // are the current directory's.
    auto debugged = shell(dir, "cd run && '" SQRUN_PATH "' ../confined.c -ex run --batch");
    // The debugger adds its exit line after the program's own output.
    EXPECT_EQ(debugged.out, expected + "[program exited with status 0]\n") << debugged.err;
}

TEST(Files, ARunDirectoryThatCannotBeMadeEndsTheRunAtStartUp) {
    TempDir dir("sqcc-files");
    write_file(dir / "p.c", "int main(void) { return 0; }\n");
    write_file(dir / "plain", "not a directory\n");
    // One bad path is a plain file, the other lies under a directory that does not exist.
    for (const char* bad : {"plain", "missing/deeper"}) {
        auto r = shell(dir, "'" SQRUN_PATH "' --dir " + std::string(bad) + " p.c");
        // Status 1, the fixed message and empty output show the program never ran.
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.err, "sqrun: cannot use " + std::string(bad) + " as the run directory\n");
        EXPECT_EQ(r.out, "");
    }
}

// 1.5 MiB written by a byte, a large block and a small one, read back by
// blocks of several sizes and compared in the program, and compared here
// byte for byte; a stream left open at exit is written out.
TEST(Files, LargeFilesRoundTripAndOpenStreamsAreWrittenAtExit) {
    // x * 4 + x + 1 is x * 5 + 1, the host loop's step below, and y rises every 1000 bytes: the
    // first bytes are 6, 31 and 156. Writes use 10 single bytes, then 1048576, then the remaining
    // 524278; reads cycle through five sizes, a request larger than what remains getting only the
    // rest, until all 1572864 are in or fread returns 0. left_open.txt is never closed.
    TempDir dir("sqcc-files");
    write_file(dir / "big.c", R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define SIZE 1572864L
int main(void) {
    char *data = malloc(SIZE), *back = malloc(SIZE);
    unsigned long x = 1, y = 0, n = 0;
    for (long k = 0; k < SIZE; k++) {
        x = x * 4 + x + 1;
        if (++n == 1000) n = 0, y++;
        data[k] = (char)(x + y);
    }
    FILE *f = fopen("big.bin", "w");
    for (long k = 0; k < 10; k++) fputc(data[k], f);
    size_t first = fwrite(data + 10, 1, 1048576, f);
    size_t second = fwrite(data + 10 + 1048576, 1, SIZE - 10 - 1048576, f);
    printf("written %zu %zu, closed %d\n", first, second, fclose(f));
    f = fopen("big.bin", "rb");
    long done = 0, sizes[] = {1, 4095, 100000, 7, 1048576};
    for (int k = 0; done < SIZE; k = (k + 1) % 5) {
        size_t n = fread(back + done, 1, sizes[k], f);
        if (n == 0) break;
        done += n;
    }
    printf("read %ld, same %d, eof %d\n", done, memcmp(data, back, SIZE) == 0, fgetc(f) == EOF && feof(f));
    fclose(f);
    f = fopen("left_open.txt", "w");
    fprintf(f, "written at exit %d\n", 42);
    return 0;
}
)");
    auto r = shell(dir, "'" SQRUN_PATH "' --timeout 60 big.c");
    EXPECT_EQ(r.out, "written 1048576 524278, closed 0\nread 1572864, same 1, eof 1\n") << r.err;
    std::string expected(1572864, '\0');
    std::uint64_t x = 1, y = 0, n = 0;
    // Only the low 8 bits of x + y reach each byte, and they depend only on the low 8 bits of x
    // and y, so uint64_t here matches the guest's unsigned long.
    for (char& byte : expected) {
        x = x * 5 + 1;
        if (++n == 1000) n = 0, y++;
        byte = static_cast<char>(x + y);
    }
    // EXPECT_TRUE keeps a mismatch from printing both 1.5 MiB strings.
    EXPECT_TRUE(read_file(dir / "big.bin") == expected);
    // This text arrives only if the stream left open is written out at exit.
    EXPECT_EQ(read_file(dir / "left_open.txt"), "written at exit 42\n");
}

// strerror for every number with a message here and a few without, and
// perror's forms, against gcc's build (its standard error joined to its
// output, as the console joins them).
TEST(Files, ErrnoMessagesAreTheHostLibrarys) {
    TempDir dir("sqcc-files");
    // Flushing stdout before perror keeps the joined streams in the order written; the three
    // perror calls pass a prefix, an empty string and NULL.
    write_file(dir / "messages.c", R"(#include <errno.h>
#include <stdio.h>
#include <string.h>
int main(void) {
    int numbers[] = {-1, 41, 200, 12345};
    for (int n = 0; n <= 40; n++) printf("%d %s\n", n, strerror(n));
    for (int k = 0; k < 4; k++) printf("%d %s\n", numbers[k], strerror(numbers[k]));
    fflush(stdout);
    errno = ENOENT;
    perror("fopen");
    errno = EACCES;
    perror("");
    errno = ENOSYS;
    perror(NULL);
    return 0;
}
)");
    // The host build comes first; ASSERT stops here if gcc fails, since there would be nothing to
    // compare against.
    auto built = shell(dir, "gcc -w -o native messages.c");
    ASSERT_EQ(built.status, 0) << built.err;
    // The parentheses run it in a subshell with standard error sent into standard output, so
    // native.out holds both streams.
    auto native = shell(dir, "(./native 2>&1)");
    auto guest = shell(dir, "'" SQRUN_PATH "' --timeout 60 messages.c");
    // Both runs must print identical text, messages for unknown numbers included.
    EXPECT_EQ(guest.out, native.out) << guest.err;
}

}  // namespace
