// Standard output where there is no console (the deliverables): sqcc's
// image, run on the reference executor with the console-present word
// clear, prints on the screen as the text library's scrolling text; once
// main has returned it waits for a key (in a window) or a moment of the
// guest clock (without one), and then powers off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "core/reference_executor.h"
#include "tests/asm/assembled_program.h"
#include "tests/support/guest_buffer.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_screen.h"

namespace {

using system_test::read_file;
using system_test::shell;
using system_test::TempDir;
using system_test::write_file;

// The program's image and symbols, assembled from sqcc's -S output.
AssembledProgram compiled(const std::string& c_source) {
    TempDir dir("sqcc-screen");
    write_file(dir / "p.c", c_source);
    auto r = shell(dir, "'" SQCC_PATH "' -S -o p.s p.c");
    EXPECT_EQ(r.status, 0) << r.err;
    return AssembledProgram(read_file(dir / "p.s"));
}

class ScreenRun {
public:
    // In a window of the given size (0 x 0: none).
    ScreenRun(const AssembledProgram& program, std::int64_t width, std::int64_t height) : program_(program) {
        std::memcpy(memory.bytes, program.image().data(), program.image().size());
        memory.set_word(screen_width_word, width);
        memory.set_word(screen_height_word, height);
    }

    // Runs until the program waits in exit; false if it never does.
    bool run_to_exit_wait() {
        std::uint64_t from = program_.at("__sq_exit"), to = program_.at("cc_exit_now");
        for (int burst = 0; burst < 2000000; ++burst) {
            pc_ = reference_burst<true>(memory.bytes, pc_);
            if (pc_ >= from && pc_ < to) return true;
        }
        return false;
    }

    // Runs until core 0 asks to power off; false if it never does.
    bool run_to_power_off() {
        for (int burst = 0; burst < 100000; ++burst) {
            pc_ = reference_burst<true>(memory.bytes, pc_);
            if (memory.word(core_state_word(0)) == core_state_power_off) return true;
        }
        return false;
    }

    std::vector<std::string> screen() const {
        return TextScreen{memory, program_.at("text_font_glyphs"), static_cast<int>(word("text_width")),
                          static_cast<int>(word("text_rows")), static_cast<int>(word("text_cols"))}
            .lines();
    }

    std::int64_t word(const std::string& name) const { return memory.word(program_.at(name)); }

    GuestBuffer memory;

private:
    const AssembledProgram& program_;
    std::uint64_t pc_ = 0;
};

TEST(SqccScreen, StandardOutputScrollsOnTheScreenAndAKeyPowersOff) {
    AssembledProgram program = compiled(
        "#include <stdio.h>\n"
        "int main(void) {\n"
        "    for (int i = 1; i <= 30; i++) printf(\"line %d\\n\", i);\n"
        "    putchar('e'); putchar('n'); putchar('d');\n"
        "    return 3;\n"
        "}\n");
    ScreenRun run(program, 1024, 512);
    ASSERT_TRUE(run.run_to_exit_wait());
    // 25 rows: the last 24 lines and the unfinished one, flushed at exit.
    std::vector<std::string> expected;
    for (int i = 7; i <= 30; ++i) expected.push_back("line " + std::to_string(i));
    expected.push_back("end");
    EXPECT_EQ(run.screen(), expected);
    EXPECT_NE(run.memory.word(frame_word), 0) << "the host is never asked to show the text";
    EXPECT_NE(run.memory.word(core_state_word(0)), core_state_power_off);

    run.memory.set_word(key_register_word, 'q');
    ASSERT_TRUE(run.run_to_power_off());
}

TEST(SqccScreen, WithoutAWindowExitWaitsAQuarterSecondOfTheClockInsteadOfAKey) {
    AssembledProgram program = compiled("#include <stdio.h>\nint main(void) { puts(\"bye\"); return 0; }\n");
    ScreenRun run(program, 0, 0);
    const std::int64_t second = std::int64_t{1} << 32;  // the clock counts seconds in 32.32
    run.memory.set_word(guest_clock_word, 1000 * second);
    ASSERT_TRUE(run.run_to_exit_wait());
    EXPECT_EQ(run.screen(), std::vector<std::string>{"bye"});
    run.memory.set_word(guest_clock_word, 1000 * second + second / 5);
    EXPECT_FALSE(run.run_to_power_off());
    run.memory.set_word(guest_clock_word, 1000 * second + second / 4);
    ASSERT_TRUE(run.run_to_power_off());
}

// Without a console there is no file service: fopen and remove fail with
// ENOSYS, and time() is the guest clock's seconds since start-up.
TEST(SqccScreen, WithoutAConsoleFilesFailWithEnosysAndTimeIsTheGuestClock) {
    AssembledProgram program = compiled(
        "#include <errno.h>\n#include <stdio.h>\n#include <time.h>\n"
        "int main(void) {\n"
        "    FILE *f = fopen(\"x.txt\", \"w\");\n"
        "    printf(\"%d %d\\n\", f == NULL, errno);\n"
        "    perror(\"fopen\");\n"
        "    printf(\"%ld %d\\n\", (long)time(NULL), remove(\"x.txt\"));\n"
        "    return 0;\n"
        "}\n");
    ScreenRun run(program, 0, 0);
    const std::int64_t second = std::int64_t{1} << 32;
    run.memory.set_word(guest_clock_word, 1000 * second + second / 2);
    ASSERT_TRUE(run.run_to_exit_wait());
    EXPECT_EQ(run.screen(), (std::vector<std::string>{"1 38", "fopen: Function not implemented", "1000 -1"}));
}

TEST(SqccScreen, AProgramThatPrintsNothingLeavesTheScreenAloneAndPowersOffAtOnce) {
    AssembledProgram program = compiled("int main(void) { return 0; }\n");
    ScreenRun run(program, 1024, 512);
    run.memory.set_word(framebuffer_address, 0x1234);
    ASSERT_TRUE(run.run_to_power_off());
    EXPECT_EQ(run.memory.word(framebuffer_address), 0x1234);
    EXPECT_EQ(run.word("cc_screen_on"), 0);
}

}  // namespace
