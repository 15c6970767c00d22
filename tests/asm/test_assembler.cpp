// The assembler library: small sources and their exact images, bad sources
// and their exact messages, macros with local labels, includes, listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/sqasm/assembler.h"

namespace {

using system_test::TempDir;
using system_test::write_file;
using Bytes = std::vector<std::uint8_t>;

// Big-endian words, then optional trailing bytes.
Bytes words(std::initializer_list<std::uint64_t> values, Bytes tail = {}) {
    // Each value goes out as eight bytes, most significant first: words({24}) gives seven zero
    // bytes and then 24, the layout every image below is compared in.
    Bytes out;
    for (std::uint64_t v : values)
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Assembles under the name t.sq and turns each assembler error into a non-fatal failure, so a case
// that should assemble cleanly also fails here, not only at the image comparison.
Bytes image_of(const std::string& source) {
    Assembly a = assemble_source(source, "t.sq");
    for (const std::string& e : a.errors) ADD_FAILURE() << e;
    return a.image;
}

struct ImageCase {
    const char* what;
    const char* source;
    Bytes image;
};

// Each instruction is three words, so with no third operand c is the address 24 bytes on. In the
// local label case a's @x is at 24 and b's at 48; b's first .word @x refers forward to b's own @x,
// giving 48, while a@x reaches back to 24. In the pool case both =5 share one word at 32, after
// .word 1 at 24, and -1 follows at 40.
TEST(Assembler, SourcesGiveTheirExactImages) {
    // In the space case .byte 9 ends at 1, .align 8 pads to 8, .space 2 reaches 10 and .org 16
    // pads to 16: 17 bytes. size is end - start = 8 though end comes later, and 1 << 2 + 1 is 8
    // since + binds tighter than <<.
    const ImageCase cases[] = {
        {"c defaults to the next instruction", "subleq 1, 2", words({1, 2, 24})},
        {"labels, forward and backward", "top: subleq x, x, top\nx: .word top", words({24, 24, 0, 0})},
        {"$ is the address of the line", ".word 7\nsubleq $, $ + 8, $", words({7, 8, 16, 8})},
        {"precedence and unary operators", ".word 1 + 2 * 3, (1 + 2) * 3, -1, ~0 << 4, 1 << 2 + 1",
         words({7, 9, UINT64_MAX, 0xFFFFFFFFFFFFFFF0, 8})},
        {"signed division truncates, >> keeps the sign", ".word -7 / 2, -7 % 2, -16 >> 2, 0x0F & 0x3C | 0x100 ^ 0x101",
         words({static_cast<std::uint64_t>(-3), static_cast<std::uint64_t>(-1), static_cast<std::uint64_t>(-4),
                0x0D})},
        {"64-bit edges wrap", ".word 0xFFFFFFFFFFFFFFFF + 1, -0x8000000000000000 / -1, 18446744073709551615",
         words({0, 0x8000000000000000, UINT64_MAX})},
        {"number forms", ".word 0b1010, 0x1_0000, 'a', '\\n', '\\x7F'", words({10, 0x10000, 97, 10, 127})},
        {"bytes and strings", ".byte 1, -1, 255\n.ascii \"ab\"\n.asciz \"c\\\"\"",
         Bytes{1, 0xFF, 0xFF, 'a', 'b', 'c', '"', 0}},
        {"space, align and org", ".byte 9\n.align 8\n.space 2\n.org 16\n.byte 3",
         Bytes{9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"constants", ".equ size, end - start\nstart: .word size\nend:", words({8})},
        {"local labels belong to the last global label",
         "a: subleq 0, 0, @x\n@x: .word @x\nb: .word @x, a@x\n@x: .word @x",
         words({0, 0, 24, 24, 48, 24, 48})},
        {"pooled constants are placed once, at the end", "subleq =5, =5, =-1\n.word 1",
         words({32, 32, 40, 1, 5, static_cast<std::uint64_t>(-1)})},
        {"a pool placed where the source says", "subleq =5, x\n.pool\nx: .word 0", words({24, 32, 24, 5, 0})},
        {"predefined names and functions",
         ".word key_register_word, core_state_word(1), disk_command_word(1), "
         "packet_header_field(download_packet_address, 3)",
         words({0x13FFF7F0, 0x13EE0010, 0x13EDF388, 0x13FE0060})},
        {"comments and blank lines", "; nothing\n\n  # still nothing\n.word 1 ; one", words({1})},
        {"rept", ".rept 3\n.byte 7\n.endr", Bytes{7, 7, 7}},
        {"nothing", "", Bytes{}},
    };
    for (const ImageCase& c : cases) EXPECT_EQ(image_of(c.source), c.image) << c.what;
}

// main is at 0 and each skip_if_zero expansion is three instructions, 72 bytes. The first
// expansion's @yes and @no land at 48 and 72, the second's at 120 and 144, so local labels of
// separate expansions never collide. @out, passed in as target, resolves as main's local label at
// 144, where twice emits 6; zero and w follow at 152 and 160.
TEST(Assembler, MacrosSubstituteArgumentsAndKeepLocalLabelsApart) {
    const char* source =
        ".macro skip_if_zero x, target\n"
        "    subleq zero, x, @yes\n"
        "    subleq zero, zero, @no\n"
        "@yes: subleq zero, zero, target\n"
        "@no:\n"
        ".endm\n"
        ".macro twice v\n"
        "    .word v * 2\n"
        ".endm\n"
        "main:\n"
        "    skip_if_zero w, @out\n"     // 0..71
        "    skip_if_zero w, main\n"     // 72..143
        "@out: twice 1 + 2\n"           // 144: (1 + 2) * 2, not 1 + 2 * 2
        "zero: .word 0\n"
        "w: .word 0\n";
    Bytes expected = words({152, 160, 48, 152, 152, 72, 152, 152, 144,
                            152, 160, 120, 152, 152, 144, 152, 152, 0,
                            6, 0, 0});
    EXPECT_EQ(image_of(source), expected);
}

// A bad source and the one error line it must yield; the same pair also carries a file name and
// its message suffix below.
struct ErrorCase {
    const char* source;
    const char* message;  // the one expected line
};

TEST(Assembler, MistakesGiveFileLineAndMessage) {
    const ErrorCase cases[] = {
        {"subleq x, 1", "t.sq:1: unknown label 'x'"},
        {"a: .word 0\na: .word 1", "t.sq:2: redefinition of 'a'"},
        {".equ frame_word, 3", "t.sq:1: 'frame_word' is a predefined name"},
        {".word 12x", "t.sq:1: bad number '12x'"},
        {".word 0x", "t.sq:1: bad number '0x'"},
        {".word 18446744073709551616", "t.sq:1: number out of range '18446744073709551616'"},
        {".word \"abc", "t.sq:1: unterminated string"},
        {".word 1 / (2 - 2)", "t.sq:1: division by zero"},
        {".word 1 % 0", "t.sq:1: division by zero"},
        {".word 1 << 64", "t.sq:1: shift count out of range: 64"},
        {".word (1", "t.sq:1: ')' expected, found end of line"},
        {".word 1 +", "t.sq:1: expression expected, found end of line"},
        {".word 1 2", "t.sq:1: unexpected '2'"},
        {"subleq 1", "t.sq:1: 'subleq' takes 2 or 3 operands"},
        {"subleq 1, 2, 3, 4", "t.sq:1: 'subleq' takes 2 or 3 operands"},
        {"frob 1", "t.sq:1: unknown instruction or macro 'frob'"},
        {".frob", "t.sq:1: unknown directive '.frob'"},
        {".byte 256", "t.sq:1: byte out of range: 256"},
        {".word core_state_word(13)", "t.sq:1: argument of 'core_state_word' out of range: 13"},
        {".word core_state_word", "t.sq:1: 'core_state_word' needs arguments"},
        {".word nothing(1)", "t.sq:1: unknown function 'nothing'"},
        {".space 0x10000002", "t.sq:1: image larger than 0x10000001 bytes"},
        {".space 1 << 62", "t.sq:1: image larger than 0x10000001 bytes"},
        {".org 0x10000000\n.byte 1\n.byte 2", "t.sq:3: image larger than 0x10000001 bytes"},
        {".org 0x7FFFFFFFFFFFFFFF\n.word 1", "t.sq:2: image larger than 0x10000001 bytes"},
        {".space -1", "t.sq:1: negative size: -1"},
        {".align 3", "t.sq:1: alignment must be a power of two: 3"},
        {".word 1\n.org 0", "t.sq:2: '.org' cannot move back from 0x8 to 0x0"},
        {".macro m a, b\n.endm\nm 1", "t.sq:3: macro 'm' takes 2 arguments, got 1"},
        {".macro m a\n.endm\nm 1, 2", "t.sq:3: macro 'm' takes 1 argument, got 2"},
        {".macro m\n.word 1", "t.sq:1: '.macro' without '.endm'"},
        {".endm", "t.sq:1: '.endm' without its opening directive"},
        {".macro m\n.endm\n.macro m\n.endm", "t.sq:3: redefinition of macro 'm'"},
        {".macro m\n  m\n.endm\nm", "t.sq:4: macro 'm' calls itself (in macro 'm', t.sq:2)"},
        {".macro a\n  b\n.endm\n.macro b\n  a\n.endm\na", "t.sq:7: macro 'a' calls itself (in macro 'b', t.sq:5)"},
        {".macro m x\n  .word x\n.endm\nm nowhere", "t.sq:4: unknown label 'nowhere' (in macro 'm', t.sq:2)"},
        {".rept 2000000\n.endr", "t.sq:1: '.rept' count out of range: 2000000"},
        {".include \"/nonexistent/x.sq\"", "t.sq:1: cannot read '/nonexistent/x.sq': No such file or directory"},
        {".include \"/dev/zero\"", "t.sq:1: cannot read '/dev/zero': not a regular file"},
        {".include \"/\"", "t.sq:1: cannot read '/': not a regular file"},
        {".rept 1000000\n.rept 1000000\n.endr\n.endr", "t.sq:2: too many lines after expansion"},
        {"@x: .word 0\nf: .word @x", "t.sq:2: unknown label '@x'"},
        {".word 1 ! 2", "t.sq:1: unexpected character '!'"},
        {".word \x1B[2J", "t.sq:1: unexpected character '\\x1B'"},
    };
    // Each bad source must clear ok, produce exactly its one message and leave the image empty, so
    // nothing partly assembled comes back with a failure.
    for (const ErrorCase& c : cases) {
        Assembly a = assemble_source(c.source, "t.sq");
        EXPECT_FALSE(a.ok) << c.source;
        EXPECT_EQ(a.errors, std::vector<std::string>{c.message}) << c.source;
        EXPECT_TRUE(a.image.empty()) << c.source;
    }
}

// Very deep, very large or unsettling sources: 100000 nested parentheses, 100000 unary minus
// signs, 5000 unclosed parentheses in a function argument, nested .rept asking for 10^12 bytes, a
// chain of 100 nested macros, and a self-referential size. Only failure with a located first
// message is required, not its wording.
TEST(Assembler, HostileSourcesEndInErrorsNotCrashes) {
    std::string deep(100000, '(');
    std::string unary(100000, '-');
    std::string many_args = ".word core_state_word(" + std::string(5000, '(') + "1";
    const std::string sources[] = {
        ".word " + deep + "1",
        ".word " + unary + "1",
        many_args,
        ".rept 1000000\n.rept 1000000\n.byte 0\n.endr\n.endr",
        ".macro m0\n.endm\n" + [] {
            // Builds m1 to m99, each calling the macro numbered one lower, then calls m99, nesting
            // 100 macros deep down to the empty m0.
            std::string s;
            for (int i = 1; i < 100; ++i)
                s += ".macro m" + std::to_string(i) + "\nm" + std::to_string(i - 1) + "\n.endm\n";
            return s + "m99\n";
        }(),
        ".space x + 1\nx:\n",  // a size that chases its own label never settles
    };
    for (const std::string& s : sources) {
        Assembly a = assemble_source(s, "t.sq");
        EXPECT_FALSE(a.ok) << s.substr(0, 60);
        ASSERT_FALSE(a.errors.empty());
        // rfind with position 0 can only match at the start, so this checks that the first message
        // begins with the file name.
        EXPECT_EQ(a.errors.front().rfind("t.sq:", 0), 0u) << a.errors.front();
    }
}

// Three mistakes on three lines: assembly does not stop at the first, and the messages come in
// line order.
TEST(Assembler, SeveralMistakesAreAllReportedInSourceOrder) {
    Assembly a = assemble_source("subleq a\n.word b\n.byte 300", "t.sq");
    EXPECT_EQ(a.errors, (std::vector<std::string>{"t.sq:1: 'subleq' takes 2 or 3 operands",
                                                  "t.sq:2: unknown label 'b'", "t.sq:3: byte out of range: 300"}));
}

TEST(Assembler, IncludesResolveFromTheIncludingFileAndDetectRecursion) {
    TempDir dir;
    write_file(dir.path().string() + "/lib/inner.sq", ".word inner_value\n");
    write_file(dir.path().string() + "/lib/outer.sq", ".equ inner_value, 5\n.include \"inner.sq\"\n");
    write_file(dir.path().string() + "/main.sq", ".include \"lib/outer.sq\"\n.word 6\n");
    write_file(dir.path().string() + "/loop.sq", ".word 1\n.include \"loop2.sq\"\n");
    write_file(dir.path().string() + "/loop2.sq", ".include \"loop.sq\"\n");

    Assembly a = assemble_file(dir.path().string() + "/main.sq");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.image, words({5, 6}));

    Assembly loop = assemble_file(dir.path().string() + "/loop.sq");
    EXPECT_EQ(loop.errors, std::vector<std::string>{dir.path().string() + "/loop2.sq:1: 'loop.sq' includes itself"});

    Assembly missing = assemble_file(dir.path().string() + "/absent.sq");
    EXPECT_EQ(missing.errors,
              std::vector<std::string>{dir.path().string() + "/absent.sq: cannot read: No such file or directory"});
}

// With listing on, the macro call line shows only its address, and each expanded line is marked +
// with the macro's own line and without its comment. v sits at 0x30 after two instructions, so
// =-(v + 1) is -49, pooled at 0x70 after the 32 bytes of .space. A fourth word continues on a new
// row, and the listing gives t.sq, not dir/t.sq.
TEST(Assembler, ListingAndSymbols) {
    AssemblyOptions options;
    options.listing = true;
    Assembly a = assemble_source(
        ".macro clr x\n  subleq x, x  ; gone\n  subleq =-(x + 1), x\n.endm\n"
        "start: clr v\n"
        "v: .word -1, 2, 3, 4\n"
        ".space 32\n"
        ".equ ten, 10\n",
        "dir/t.sq", options);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(format_symbols(a), "0000000000000000 start\n000000000000000A ten\n0000000000000030 v\n");
    EXPECT_EQ(a.listing,
              "00000000                                                      t.sq:5  start: clr v\n"
              "00000000  0000000000000030 0000000000000030 0000000000000018  t.sq:2  +  subleq v, v\n"
              "00000018  0000000000000070 0000000000000030 0000000000000030  t.sq:3  +  subleq =-(v + 1), v\n"
              "00000030  FFFFFFFFFFFFFFFF 0000000000000002 0000000000000003  t.sq:6  v: .word -1, 2, 3, 4\n"
              "00000048  0000000000000004\n"
              "00000050  0000000000000000 0000000000000000 0000000000000000 ...  t.sq:7  .space 32\n"
              "00000070                                                      t.sq:8  .equ ten, 10\n"
              "00000070  FFFFFFFFFFFFFFCF                                    pool    =-49\n");
}

// Each argument is put back parenthesised, so a*b becomes (1 + 2) * x and (a)<<b keeps both pairs;
// operators gain spaces, and the string argument is listed with its escapes as written.
TEST(Assembler, MacroLinesAreListedAsAssembled) {
    AssemblyOptions options;
    options.listing = true;
    Assembly a = assemble_source(
        ".macro m a, b, s\n"
        "  .word a*b, -a, ~b, (a)<<b, $\n"
        "  .ascii s\n"
        ".endm\n"
        "m 1 + 2, x, \"q\\\"\\x01\"\n"
        "x: .equ y, 3\n",
        "t.sq", options);
    ASSERT_TRUE(a.ok) << a.errors.front();
    EXPECT_NE(a.listing.find("+  .word (1 + 2) * x, -(1 + 2), ~x, ((1 + 2)) << x, $\n"), std::string::npos)
        << a.listing;
    EXPECT_NE(a.listing.find("+  .ascii \"q\\\"\\x01\"\n"), std::string::npos) << a.listing;
}

TEST(Assembler, AMissingIncludeIsTheOnlyMessage) {
    TempDir dir;
    std::string d = dir.path().string();
    write_file(d + "/uses.sq", ".word from_lib\n.include \"lib.sq\"\n.word also_missing\n");
    write_file(d + "/outer.sq", "subleq a, b\n.include \"inner.sq\"\n");
    write_file(d + "/nested.sq", ".word x\n.include \"outer.sq\"\nfrob\n");
    const ErrorCase cases[] = {
        {"uses.sq", "/uses.sq:2: cannot read 'lib.sq': No such file or directory"},
        {"nested.sq", "/outer.sq:2: cannot read 'inner.sq': No such file or directory"},
    };
    for (const ErrorCase& c : cases) {
        Assembly a = assemble_file(d + "/" + c.source);
        EXPECT_EQ(a.errors, std::vector<std::string>{d + c.message}) << c.source;
    }
}

TEST(Assembler, UnknownNamesAreListedOnceWithWhatWouldDefineThem) {
    const ErrorCase cases[] = {
        {".macro data\nt0: .word 0\n.endm\n.macro use x\n  subleq t0, x\n.endm\nuse a\nuse a\nuse a\na: .word 0",
         "t.sq:7: unknown label 't0' (in macro 'use', t.sq:5); 't0' is defined by macro 'data', which is never called; "
         "2 more uses not listed"},
        {".macro data\n.equ size, 8\n.endm\n.word size", "t.sq:4: unknown label 'size'; 'size' is defined by macro "
                                                           "'data', which is never called"},
        {"subleq x, x\n.word x", "t.sq:1: unknown label 'x'; 2 more uses not listed"},
        {"set x, 1\nset x, 2\nx: .word 0", "t.sq:1: unknown instruction or macro 'set'; it is a macro of the "
                                              "library: .include \"std.sq\"; 1 more use not listed"},
        {"frob 1\nfrob 2", "t.sq:1: unknown instruction or macro 'frob'; 1 more use not listed"},
    };
    for (const ErrorCase& c : cases) {
        Assembly a = assemble_source(c.source, "t.sq");
        EXPECT_EQ(a.errors, std::vector<std::string>{c.message}) << c.source;
    }

    // The library without its words: one line for each word, not one for each use.
    Assembly forgotten = assemble_source(
        ".include \"std.sq\"\nstart: move a, b\n  jne a, b, start\n  mul a, b, a\n  halt\na: .word 1\nb: .word 2\n", "t.sq");
    ASSERT_FALSE(forgotten.errors.empty());
    EXPECT_LE(forgotten.errors.size(), 7u);
    EXPECT_EQ(forgotten.errors.front().rfind("t.sq:2: unknown label 'std_t0' (in macro 'move', ", 0), 0u);
    for (const std::string& e : forgotten.errors)
        EXPECT_NE(e.find("' is defined by macro 'std_data', which is never called"), std::string::npos) << e;
}

// A source that must assemble and the exact warnings it gives, empty for none.
struct WarningCase {
    const char* source;
    std::vector<std::string> warnings;
};

// Address 0 holding a .word, a .space or a macro's .byte draws the data warning at the line that
// placed it; .equ and .align place nothing, so nothing is warned there. Passing std_t3 as a macro
// argument is warned at each call, also for a user macro or inside bad; twice x and a plain subleq
// on std_t3 draw nothing.
TEST(Assembler, LikelyMistakesAreWarnedOf) {
    const std::string data_at_0 = ": warning: execution starts at address 0, which holds data, not an instruction";
    const std::string scratch = ": warning: the library's scratch word 'std_t3' passed to macro ";
    const WarningCase cases[] = {
        {".word 5", {"t.sq:1" + data_at_0}},
        {"x: .word 5\nsubleq x, x", {"t.sq:1" + data_at_0}},
        {".space 8\nsubleq 0, 0", {"t.sq:1" + data_at_0}},
        {".macro d\n.byte 1\n.endm\nd", {"t.sq:4" + data_at_0 + " (in macro 'd', t.sq:2)"}},
        {".org 16\nsubleq 0, 0", {"t.sq:2: warning: execution starts at address 0, but nothing is laid out before 0x10"}},
        {"", {}},
        {".equ a, 1\n.align 8\nstart: subleq 0, 0\n.word 5", {}},
        {".include \"std.sq\"\nstart: move std_t3, x\n  halt\n  std_data 0\nx: .word 0",
         {"t.sq:2" + scratch + "'move', which may use it itself"}},
        {".include \"std.sq\"\n.macro twice v\n  add v, v\n.endm\nstart: twice std_t3\n  twice x\n  std_data 0\nx: .word 0",
         {"t.sq:5" + scratch + "'twice', which may use it itself"}},
        {".include \"std.sq\"\n.macro bad\n  clear std_t3\n.endm\nstart: bad\n  bad\n  std_data 0",
         {"t.sq:5" + scratch + "'clear', which may use it itself (in macro 'bad', t.sq:3)",
          "t.sq:6" + scratch + "'clear', which may use it itself (in macro 'bad', t.sq:3)"}},
        {".include \"std.sq\"\nstart: subleq std_t3, std_t3\n  jne x, =3, start\n  div x, x, x, y\n  std_data 0\n"
         "x: .word 0\ny: .word 0",
         {}},
    };
    for (const WarningCase& c : cases) {
        Assembly a = assemble_source(c.source, "t.sq");
        EXPECT_TRUE(a.ok) << c.source;
        EXPECT_EQ(a.warnings, c.warnings) << c.source;
    }
    // A source that fails carries no warnings, though its .word 5 at address 0 would otherwise
    // draw the data warning.
    Assembly failed = assemble_source(".word 5\n.word nothing", "t.sq");
    EXPECT_TRUE(failed.warnings.empty());  // its errors come alone
}

}  // namespace
