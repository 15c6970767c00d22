// sqrun's program arguments (after --), its window title, the note on a
// keyboard that is read but absent, and --screenshot, started as a user
// starts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/polling.h"
#include "tests/support/shell_command.h"
#include "tests/support/sqrun_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

#include <X11/Xlib.h>

namespace system_test {
namespace {

// Runs sqrun the way a user would and checks what the program and the user see: arguments after
// "--" are compared with what a gcc build of the same C program prints, then option placement,
// main without parameters, the start-up's room for arguments, a deliverable image started without
// a console, the note about an absent keyboard, and the --screenshot PNG. read_png decodes the
// screenshot only after checking every chunk CRC, the zlib header, each stored block and the
// Adler-32. The window test starts sqrun under an Xvfb server and reads the window's title through
// Xlib. run_sqrun runs the sqrun under test in the given temporary directory.
SqrunResult run_sqrun(const TempDir& dir, std::vector<std::string> args) {
    return run_sqrun_at(SQRUN_PATH, dir, std::move(args));
}

// Prints argv[0] on a line of its own, then argc, each argument between
// brackets and whether argv[argc] is null: what follows the first line is
// the same for gcc's build given the same arguments.
constexpr char arguments_program[] = R"(#include <stdio.h>
int main(int argc, char *argv[]) {
    printf("%s\n%d\n", argv[0], argc);
    for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
    printf("%s\n", argv[argc] == NULL ? "null" : "not null");
    return 0;
}
)";

// Drops argv[0], which differs between the two runs ("args.c" against "./args_host"); text without
// a newline comes back whole, since npos + 1 wraps to 0.
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

// The word in single quotes for the shell.
std::string quoted(const std::string& word) {
    std::string q = "'";
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s' and the shell passes the word unchanged.
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(SqrunArguments, ReachMainAsGccsBuildGetsThem) {
    TempDir dir("sqrun-arguments");
    write_file(dir / "args.c", arguments_program);
    // The host build is the reference: its output after the first line is what sqrun's run must
    // match.
    ShellOutcome built = shell(dir, "gcc -std=c11 -o args_host args.c");
    ASSERT_EQ(built.status, 0) << built.err;
    // Covers no arguments, empty words, blanks and a newline inside words, non-ASCII bytes, and
    // words that look like sqrun's own options.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"one", "two", "three"},
        {""},
        {"", "between", ""},
        {"with space", " lead", "tab\there", "new\nline"},
        {"h\xc3\xa9llo", "\xff\x01\x7f", "\xe2\x82\xac"},
        {"--", "-x", "--window", "prog.c", "it's"},
    };
    for (const auto& arguments : cases) {
        // "--" ends sqrun's options, so every word after it reaches the program even when it
        // starts with a dash.
        std::vector<std::string> args = {"args.c", "--"};
        std::string host = "./args_host";
        for (const std::string& a : arguments) {
            args.push_back(a);
            host += ' ';
            host += quoted(a);
        }
        SqrunResult r = run_sqrun(dir, args);
        ShellOutcome expected = shell(dir, host);
        ASSERT_EQ(expected.status, 0);
        EXPECT_EQ(r.status, 0) << r.err;
        // Under sqrun, argv[0] is the program's file name exactly as passed.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "args.c");  // the program as given
        EXPECT_EQ(after_first_line(r.out), after_first_line(expected.out)) << arguments.size() << " arguments";
    }
}

TEST(SqrunArguments, OptionsMayFollowTheProgramAndOnlyOneProgramComesBeforeTheDash) {
    TempDir dir("sqrun-arguments");
    write_file(dir / "args.c", arguments_program);
    write_file(dir / "other.c", "int main(void) { return 0; }\n");
    // "--timeout 30" after the program is still sqrun's, while the words after "--" belong to the
    // program, which therefore sees argc 3.
    SqrunResult r = run_sqrun(dir, {"args.c", "--timeout", "30", "--", "--timeout", "other.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "args.c\n3\n[--timeout]\n[other.c]\nnull\n");
    // A second file before "--" is a usage error with status 2, not an argument.
    r = run_sqrun(dir, {"args.c", "other.c", "--", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sqrun: one program only ('args.c' and 'other.c') (sqrun --help)\n");
}

TEST(SqrunArguments, MainWithoutThemOrWithArgcAloneRuns) {
    TempDir dir("sqrun-arguments");
    write_file(dir / "none.c", "#include <stdio.h>\nint main(void) { puts(\"none\"); return 4; }\n");
    write_file(dir / "argc.c", "#include <stdio.h>\nint main(int argc) { printf(\"%d\\n\", argc); return 0; }\n");
    // main(void) ignores the arguments, and its return value 4 becomes sqrun's status.
    SqrunResult r = run_sqrun(dir, {"none.c", "--", "a", "b"});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.out, "none\n");
    // main(int argc) alone still gets the count: argv[0] plus "a" and "b" gives 3.
    r = run_sqrun(dir, {"argc.c", "--", "a", "b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
}

TEST(SqrunArguments, TooLongForTheStartUpEndTheRunWithAMessage) {
    TempDir dir("sqrun-arguments");
    write_file(dir / "args.c", arguments_program);
    // Nine arguments of 120,000 bytes: more than the megabyte the start-up
    // offers, well within what the host's exec takes.
    std::vector<std::string> args = {"args.c", "--"};
    // 9 × 120,000 = 1,080,000 bytes of text; the reported total, 1080104, is 104 bytes more and
    // exceeds 1048576, so nothing runs and stdout stays empty.
    for (int k = 0; k < 9; ++k) args.push_back(std::string(120000, 'a'));
    SqrunResult r = run_sqrun(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sqrun: the program's arguments take 1080104 bytes, more than the 1048576 its start-up has room "
                     "for\n");
    // Eight words, 960,000 bytes, fit; with argv[0] the program prints argc 9.
    args.pop_back();  // eight fit
    r = run_sqrun(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n9\n"), std::string::npos);
}

// Under the deliverable, without a console: argc 1, argv {"", NULL}. The
// program leaves what it saw in words of its own and waits there.
TEST(SqrunArguments, WithoutAConsoleMainGetsOnlyAnEmptyName) {
    TempDir dir("sqrun-arguments");
    // The flag word is written last, so once the host sees it set, the other three words are
    // already in place; argv[0][0] + 1 is 1 only for an empty name.
    write_file(dir / "deliverable.c", R"(#include <machine.h>
int main(int argc, char **argv) {
    machine_word(0x01000008) = argc;
    machine_word(0x01000010) = argv[0][0] + 1;
    machine_word(0x01000018) = argv[1] == 0;
    machine_word(0x01000000) = 1;
    for (;;) {
    }
}
)");
    // The image sqcc made: disk0.bin of the run directory.
    SqrunResult built = run_sqrun(dir, {"deliverable.c", "--dir", "run", "--max-instructions", "1"});
    // One instruction stops the run at once (status 124), but the run directory and its disk0.bin
    // are already written.
    ASSERT_EQ(built.status, 124) << built.err;
    EngineTree tree(engine64_deliverable());
    tree.write("disk0.bin", read_file(dir / "run" / "disk0.bin"));
    EngineProcess engine(tree);
    // The engine runs the image on its own, with no sqrun console, until the program raises its
    // flag word.
    ASSERT_TRUE(engine.wait_for_word(0x01000000, 1));
    EXPECT_EQ(engine.guest_memory().word(0x01000008), 1);
    EXPECT_EQ(engine.guest_memory().word(0x01000010), 1);
    EXPECT_EQ(engine.guest_memory().word(0x01000018), 1);
}

// Expected at the start of stderr, before sqrun's stop message.
constexpr char keyboard_note[] = "sqrun: the program reads the keyboard, but none is attached (--window gives one)\n";

TEST(SqrunKeyboardNote, OnceForAProgramThatPollsTheKeyRegisterOnly) {
    TempDir dir("sqrun-arguments");
    struct Case {
        const char* file;
        const char* source;
        bool reads;
    };
    const Case cases[] = {
        {"poll.c", "#include <machine.h>\nint main(void) { while (!key_take()) {} return 0; }\n", true},
        {"poll.sq", ".include \"std.sq\"\n wait_nonzero key_register_word\n power_off\n std_data 0x100000\n", true},
        // Waits on the clock, and clears the key register without reading it.
        {"clock.c",
         "#include <machine.h>\nint main(void) {\n machine_word(key_register_word) = 0;\n"
         " clock_wait_until(clock_now(), 1UL << 40);\n return 0;\n}\n",
         false},
    };
    for (const Case& c : cases) {
        write_file(dir / c.file, c.source);
        // Every case waits forever, so the half-second timeout ends each run with status 124 and
        // the stop message.
        SqrunResult r = run_sqrun(dir, {c.file, "--timeout", "0.5"});
        EXPECT_EQ(r.status, 124) << c.file;
        // For clock.c stderr must begin with the stop message itself; clearing the key register
        // does not count as reading it.
        std::string expected = std::string(c.reads ? keyboard_note : "") + "sqrun: stopped after";
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << c.file << ": " << r.err;
    }
}

// Draws known pixels (pixel_colour's red, green, blue) at the corners and
// the middle of the screen it is told of; given an argument, it then waits
// for the run to be ended.
constexpr char drawing_program[] = R"(#include <machine.h>
int main(int argc, char **argv) {
    long w = screen_width(), h = screen_height();
    put_pixel(0, 0, pixel_colour(255, 0, 0));
    put_pixel(w - 1, 0, pixel_colour(0, 255, 0));
    put_pixel(0, h - 1, pixel_colour(0, 0, 255));
    put_pixel(w - 1, h - 1, pixel_colour(0x12, 0x34, 0x56));
    put_pixel(w / 2, h / 2, pixel_colour(0xAB, 0xCD, 0xEF));
    while (argc > 1) {
    }
    return argv[0][0] == 0;
}
)";

// A decoded PNG of 8-bit RGB pixels, checked as a reader checks it: the
// chunks' CRCs, the zlib header and Adler-32, stored deflate blocks (the
// only kind sqrun writes).
struct Png {
    std::uint32_t width = 0, height = 0;
    // Stored as decompressed, so rows[] holds the raw scanlines.
    std::vector<std::uint8_t> rows;  // each row: filter byte, then 3 bytes per pixel

    std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const {
        // The stride is 3 × width + 1 for the filter byte; with width 1024, pixel (0, 1) starts at
        // 3073 + 1 = 3074. Widening to size_t keeps the product from wrapping in 32 bits.
        std::size_t at = y * (3 * std::size_t{width} + 1) + 1 + 3 * std::size_t{x};
        return std::uint32_t{rows[at]} << 16 | std::uint32_t{rows[at + 1]} << 8 | rows[at + 2];
    }
};

std::uint32_t big_endian(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // Reads four bytes as a big-endian word, as PNG lengths, CRCs and the Adler-32 are stored.
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(s[at + k]);
    return v;
}

std::uint32_t bitwise_crc32(const std::string& s, std::size_t at, std::size_t count) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = at; i < at + count; ++i) {
        c ^= static_cast<std::uint8_t>(s[i]);
        // Reflected CRC-32, one bit at a time; 0 - (c & 1) is all ones when the low bit is set, so
        // the polynomial is XORed in only then.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

std::optional<Png> read_png(const std::string& file) {
    Png png;
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
    std::string zlib;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC: 12 bytes plus the
    // length.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = big_endian(file, at);
        std::string type = file.substr(at + 4, 4);
        // The CRC covers the type and the data, not the length.
        if (bitwise_crc32(file, at + 4, length + 4) != big_endian(file, at + 8 + length)) return std::nullopt;
        if (type == "IHDR") {
            png.width = big_endian(file, at + 8);
            png.height = big_endian(file, at + 12);
            // Bit depth 8, colour type 2 (RGB), then zero compression, filter and interlace
            // methods; any other layout is refused.
            if (file.substr(at + 16, 5) != std::string("\x08\x02\x00\x00\x00", 5)) return std::nullopt;
        }
        // Image data may be split over several IDAT chunks and is joined in order.
        if (type == "IDAT") zlib += file.substr(at + 8, length);
        at += 12 + length;
    }
    // Needs at least the 2-byte header and the 4-byte Adler-32; the header's two bytes read as one
    // number must be a multiple of 31.
    if (zlib.size() < 6 || (static_cast<std::uint8_t>(zlib[0]) * 256 + static_cast<std::uint8_t>(zlib[1])) % 31 != 0)
        return std::nullopt;
    for (std::size_t at = 2;;) {
        auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(zlib[at + k]); };
        // Bits 1–2 of a block header give its type, and only 00 (stored) is accepted.
        if ((byte(0) & 6) != 0) return std::nullopt;  // not a stored block
        std::size_t n = byte(1) | byte(2) << 8;
        // LEN is little-endian and NLEN must be its one's complement.
        if ((n ^ (byte(3) | byte(4) << 8)) != 0xFFFF) return std::nullopt;
        png.rows.insert(png.rows.end(), zlib.begin() + static_cast<long>(at + 5),
                        zlib.begin() + static_cast<long>(at + 5 + n));
        // Bit 0 marks the final block, after which the Adler-32 follows.
        bool last = byte(0) & 1;
        at += 5 + n;
        if (last) {
            std::uint32_t a = 1, b = 0;
            // Adler-32 over the decompressed bytes: a sums the bytes, b sums the running a values,
            // both mod 65521.
            for (std::uint8_t v : png.rows) b = (b + (a = (a + v) % 65521)) % 65521;
            if (big_endian(zlib, at) != (b << 16 | a)) return std::nullopt;
            break;
        }
    }
    // For the 1024 × 512 screenshot, 512 × 3073 = 1,573,376 bytes.
    if (png.rows.size() != png.height * (3 * std::size_t{png.width} + 1)) return std::nullopt;
    return png;
}

TEST(SqrunScreenshot, HeadlessTheFramebufferAtTheWindowsStartUpSize) {
    TempDir dir("sqrun-arguments");
    write_file(dir / "draw.c", drawing_program);
    // Headless, the framebuffer still has the window's start-up size.
    SqrunResult r = run_sqrun(dir, {"draw.c", "--screenshot", "shot.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::optional<Png> png = read_png(read_file(dir / "shot.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 1024u);
    EXPECT_EQ(png->height, 512u);
    EXPECT_EQ(png->pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(png->pixel(1023, 0), 0x00FF00u);
    EXPECT_EQ(png->pixel(0, 511), 0x0000FFu);
    EXPECT_EQ(png->pixel(1023, 511), 0x123456u);
    EXPECT_EQ(png->pixel(512, 256), 0xABCDEFu);
    // A pixel next to a drawn corner stays 0, so only the drawn pixels are set.
    EXPECT_EQ(png->pixel(1, 0), 0u);

    // A file in a directory that does not exist fails the run with status 1 and a message.
    r = run_sqrun(dir, {"draw.c", "--screenshot", "missing/shot.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("sqrun: --screenshot: cannot write ", 0), 0u) << r.err;
}

TEST(SqrunWindow, TitleNamesTheProgramAndTheScreenshotHasTheWindowsSize) {
    // The X screen, 1280 × 1024, is larger than the framebuffer, so the 1024 × 512 check shows the
    // PNG follows the window, not the screen.
    XvfbServer server(1280, 1024);
    XConnection x(server.display());
    TempDir dir("sqrun-arguments");
    write_file(dir / "draw.c", drawing_program);
    // The "wait" argument makes argc 2, so the program spins until the 2-second timeout, which
    // ends the run with 124.
    pid_t pid = start_sqrun_at(SQRUN_PATH, dir, {"--window", "draw.c", "--screenshot", "shot.png", "--timeout", "2", "--", "wait"},
                               "", server.display());
    std::optional<Window> window = wait_for_only_window(x);
    ASSERT_TRUE(window);
    std::string title;
    // Polled because the title may be set only after the window appears.
    EXPECT_TRUE(poll_until(
        [&] {
            char* name = nullptr;
            // On success XFetchName allocates the name, which must be released with XFree.
            if (XFetchName(x.get(), *window, &name) && name) {
                title = name;
                XFree(name);
            }
            return title == "sqrun: draw.c";
        },
        startup_deadline))
        << title;
    SqrunResult r = finish_sqrun(dir, pid);
    EXPECT_EQ(r.status, 124) << r.err;
    std::optional<Png> png = read_png(read_file(dir / "shot.png"));
    ASSERT_TRUE(png) << r.err;
    EXPECT_EQ(png->width, 1024u);
    EXPECT_EQ(png->height, 512u);
    // The bottom-right pixel shows the screenshot was written with the drawn frame.
    EXPECT_EQ(png->pixel(png->width - 1, png->height - 1), 0x123456u);
}

}  // namespace
}  // namespace system_test
