// The text library (guest/lib/text.sq) run on the sequential reference
// executor: what it leaves in the framebuffer is read back cell by cell,
// every pixel checked against the font's bitmap doubled in size, and
// turned into lines of text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "core/reference_executor.h"
#include "tests/support/guest_buffer.h"
#include "tests/support/text_screen.h"
#include "tests/asm/assembled_program.h"

namespace {

// The RGB value `text_yellow` is expected to draw with; the first test compares the pixels of the
// glyph against it.
constexpr std::uint32_t yellow = 0xFFD040;

// `code` after text_start, ending at `done`; `data` goes after the library.
class TextProgram : public AssembledProgram {
public:
    // The caller's code runs right after `text_start`, and `done` halts. The caller's data
    // follows, aligned to 8, and both libraries' data areas come after it at fixed addresses.
    TextProgram(const std::string& code, const std::string& data = "")
        : AssembledProgram(".include \"std.sq\"\n.include \"text.sq\"\n    text_start\n" + code +
                           "\ndone:\n    halt\n    .align 8\n" + data +
                           "\n    std_data 0x00F00000\n    text_data 0x01000000\n") {}

    // Runs the program on a screen of the given size words to `done`, and
    // checks that the scratch words of both libraries are zero again.
    void run(std::int64_t width, std::int64_t height) {
        // Each run starts from a fresh copy of the image. The size words are written after the
        // copy, so the image cannot overwrite them.
        std::memcpy(memory.bytes, image_.data(), image_.size());
        memory.set_word(screen_width_word, width);
        memory.set_word(screen_height_word, height);
        // The program counter is only seen between bursts. A program that never reaches `done`
        // stops after 200000 bursts and fails the next assertion.
        std::uint64_t pc = 0, done = at("done");
        for (int burst = 0; burst < 200000 && pc != done; ++burst) pc = reference_burst<true>(memory.bytes, pc);
        ASSERT_EQ(pc, done) << "the program did not finish";
        for (const char* scratch : {"std_z", "std_t0", "std_t1", "std_t2", "std_t3", "std_t4", "std_t5", "std_t6",
                                    "std_t7", "std_t8", "std_t9", "tx_t", "tx_n", "tx_src", "tx_dst", "tx_a", "tx_b"})
            EXPECT_EQ(word(scratch), 0) << scratch;
    }

    // The 64-bit guest word at a symbol's address, read after the run.
    std::int64_t word(const std::string& name) const { return memory.word(at(name)); }

    // TextScreen gets the glyph table and the layout the guest itself computed, so pixel checks
    // follow the library's own width, rows and columns.
    TextScreen screen() const {
        return {memory, at("text_font_glyphs"), static_cast<int>(word("text_width")),
                static_cast<int>(word("text_rows")), static_cast<int>(word("text_cols"))};
    }

    // Each program object has its own guest memory, so tests do not share state.
    GuestBuffer memory;

};

// `text_goto 1, 2` puts the cursor on row 1, column 2. With 16 x 20 cells, that cell spans x 32 to
// 47 and y 20 to 39.
TEST(TextLibrary, DrawsTheGlyphAtTheCursorInItsColourAndNothingElse) {
    TextProgram program("    text_goto 1, 2\n    text_colour text_yellow\n    text_chari 'A'\n");
    program.run(160, 60);
    EXPECT_TRUE(program.screen().cell_shows(1, 2, program.screen().glyph('A'), yellow));
    // A blank glyph would make the cell check pass without drawing anything.
    EXPECT_NE(program.screen().glyph('A'), 0u);
    // Every pixel outside that one cell must still be background, so the glyph must not spill over
    // its cell's edges.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x)
            if (y / 20 != 1 || x / 16 != 2) {
                ASSERT_EQ(program.screen().pixel(x, y), text_background) << x << "," << y;
            }
    // Drawing one character advances only the column, from 2 to 3, on the same row.
    EXPECT_EQ(program.word("text_row"), 1);
    EXPECT_EQ(program.word("text_col"), 3);
}

// `name` becomes the test's name; `code` and `data` go into TextProgram as they are.
struct ScreenCase {
    const char* name;
    const char* code;
    const char* data;
    std::vector<std::string> screen;  // on 10 columns and 3 rows
};

class TextScreen : public testing::TestWithParam<ScreenCase> {};

// At 160 x 60 the layout is 10 columns (160/16) and 3 rows (60/20). The layout is checked first so
// that the expected lines' widths hold.
TEST_P(TextScreen, ShowsTheText) {
    TextProgram program(GetParam().code, GetParam().data);
    program.run(160, 60);
    EXPECT_EQ(program.word("text_cols"), 10);
    EXPECT_EQ(program.word("text_rows"), 3);
    EXPECT_EQ(program.screen().lines(), GetParam().screen);
}

// "0123456789AB" wraps after 10 characters, leaving "AB" on the next row. A newline straight after
// a full row adds no empty line. Five lines on three rows keep only the last three. A goto to row
// 2, column 7 fits "xyz", then scrolls before "w". The words 200 and -65 show as '?', while 127 is
// read back as its own code.
const ScreenCase screen_cases[] = {
    {"String", "    text_string s\n", "s: .asciz \"Hi, you!\"", {"Hi, you!"}},
    {"EmptyString", "    text_string s\n    text_chari 'x'\n", "s: .asciz \"\"", {"x"}},
    {"NewlineInString", "    text_string s\n", "s: .asciz \"ab\\ncd\"", {"ab", "cd"}},
    {"NewlineMacro", "    text_chari 'a'\n    text_newline\n    text_newline\n    text_chari 'b'\n", "",
     {"a", "", "b"}},
    {"WrapsAtTheWidth", "    text_string s\n", "s: .asciz \"0123456789AB\"", {"0123456789", "AB"}},
    {"FullRowThenNewlineIsOneLine", "    text_string s\n", "s: .asciz \"0123456789\\nX\"", {"0123456789", "X"}},
    {"ScrollsAtTheBottom", "    text_string s\n", "s: .asciz \"1\\n2\\n3\\n4\\n5\"", {"3", "4", "5"}},
    {"ScrollsWhenTheLastRowWraps", "    text_string s\n", "s: .asciz \"a\\nb\\n0123456789C\"",
     {"b", "0123456789", "C"}},
    {"ClearEmptiesAndHomes", "    text_string s\n    text_clear\n    text_chari 'd'\n", "s: .asciz \"abc\\nef\"", {"d"}},
    {"GotoLastRowThenWrap", "    text_goto 2, 7\n    text_string s\n", "s: .asciz \"xyzw\"", {"", "       xyz", "w"}},
    {"UnknownCodesShowAsQuestionMarks", "    text_char a\n    text_char b\n    text_chari 127\n",
     "a: .word 200\nb: .word -65", {"??\x7f"}},
};

// Names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, TextScreen, testing::ValuesIn(screen_cases),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

struct NumberCase {
    std::int64_t value;
    const char* decimal;
    const char* hex;
};

class TextNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(TextNumbers, PrintsDecimalAndHex) {
    TextProgram program("    text_decimal n\n    text_newline\n    text_hex n\n",
                        "n: .word " + std::to_string(GetParam().value));
    // A width of 400 gives 25 columns, enough for the 20 characters of INT64_MIN in decimal.
    program.run(400, 60);
    EXPECT_EQ(program.screen().lines(), (std::vector<std::string>{GetParam().decimal, GetParam().hex}));
}

// Hex is upper case with no leading zeros, and shows negative values as their 64-bit two's
// complement, so -1 becomes sixteen F's.
const NumberCase number_cases[] = {
    {0, "0", "0"},
    {7, "7", "7"},
    {-1, "-1", "FFFFFFFFFFFFFFFF"},
    {10, "10", "A"},
    {255, "255", "FF"},
    {1000000000000000000, "1000000000000000000", "DE0B6B3A7640000"},
    {-1234567890123, "-1234567890123", "FFFFFEE08E04FB35"},
    {INT64_MAX, "9223372036854775807", "7FFFFFFFFFFFFFFF"},
    {INT64_MIN, "-9223372036854775808", "8000000000000000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextNumbers, testing::ValuesIn(number_cases));

// The layout the size words give: cells of 16 x 20 pixels, 1024 x 512 when
// the host has measured no window, at least one cell.
struct LayoutCase {
    std::int64_t width, height, cols, rows;
};

class TextLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(TextLayout, FollowsTheScreenSizeWords) {
    TextProgram program("    text_chari 'a'\n");
    program.run(GetParam().width, GetParam().height);
    EXPECT_EQ(program.word("text_cols"), GetParam().cols);
    EXPECT_EQ(program.word("text_rows"), GetParam().rows);
}

// Remainders are dropped. 0 x 0 falls back to 1024 x 512, giving 64 columns (1024/16) and 25 rows
// (512/20 = 25.6). 170 x 79 gives 10 x 3. 1280 x 1024 gives 80 x 51. 17 x 17 gives 1 x 1.
const LayoutCase layout_cases[] = {
    {0, 0, 64, 25}, {1280, 10, 64, 25}, {160, 60, 10, 3}, {170, 79, 10, 3}, {1280, 1024, 80, 51}, {17, 17, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextLayout, testing::ValuesIn(layout_cases));

// After text has been printed, the size words change to 320 x 40. The next text call lays out 20
// columns and 2 rows, clears the screen, and puts 'b' at the top left.
TEST(TextLibrary, ANewScreenSizeClearsAndStartsAtTheTopLeft) {
    TextProgram program(
        "    text_string s\n"
        "    set screen_width_word, 320\n"
        "    set screen_height_word, 40\n"
        "    text_chari 'b'\n",
        "s: .asciz \"a\\naa\"");
    program.run(160, 60);
    EXPECT_EQ(program.word("text_cols"), 20);
    EXPECT_EQ(program.word("text_rows"), 2);
    EXPECT_EQ(program.screen().lines(), std::vector<std::string>{"b"});
    // Row 39 is the last pixel row of the new 40-pixel screen, so the clear must reach the new
    // bottom edge.
    for (int x = 0; x < 320; ++x) ASSERT_EQ(program.screen().pixel(x, 39), text_background) << x;
}

}  // namespace
