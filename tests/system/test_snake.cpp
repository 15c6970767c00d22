// The snake game in C (guest/examples/snake.c, build/snake.bin) in
// engine64's window: its title screen reacts to keys (a level chosen, a
// round started), a round left to itself eats the apple placed ahead of the
// snake and ends at the wall, and the high score and the level are on
// disk 1 and on the title screen after a second boot.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/deliverables.h"
#include "tests/support/engine_tree.h"
#include "tests/support/polling.h"
#include "tests/support/windowed_engine.h"
#include "tests/support/x_window.h"

namespace system_test {
namespace {

constexpr std::uint32_t title_colour = 0x78E678;
constexpr std::uint32_t dim_text_colour = 0x828CA0;
constexpr std::uint32_t field_colour = 0x1C2434;
// Where the title screen puts the first line of the high-score table.
constexpr int first_score_top = 278;

std::vector<std::uint8_t> snake_image() {
    std::ifstream in(SNAKE_IMAGE_PATH, std::ios::binary);
    if (!in) throw std::runtime_error("no game image at " SNAKE_IMAGE_PATH);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the game keeps on disk 1: "SNK" 1, level, sound, count, 3-byte scores.
struct Saved {
    bool valid = false;
    int level = 0, count = 0;
    std::vector<long> scores;
};

Saved saved(const EngineTree& tree) {
    const std::string disk = tree.read("disk1.bin");
    Saved s;
    if (disk.size() < 7 || disk.compare(0, 4, std::string("SNK\1", 4)) != 0) return s;
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(disk[k]); };
    s.valid = true;
    s.level = byte(4);
    s.count = byte(6);
    for (int k = 0; k < s.count && k < 8; ++k) {
        std::size_t at = 7 + 3 * static_cast<std::size_t>(k);
        s.scores.push_back(static_cast<long>(byte(at)) << 16 | byte(at + 1) << 8 | byte(at + 2));
    }
    return s;
}

class SnakeRun {
public:
    explicit SnakeRun(const EngineTree& tree) { window_.start(tree); }

    bool shows(int left, int top, unsigned width, unsigned height, std::uint32_t colour) {
        const std::vector<std::uint32_t> p = read_pixels(window_.x(), window_.window(), left, top, width, height);
        return std::find(p.begin(), p.end(), colour) != p.end();
    }
    bool title_shown() { return shows(0, 0, 400, 100, title_colour); }
    bool field_shown() { return shows(100, 200, 200, 100, field_colour); }

    // Window input under Xvfb may miss a press: the key is pressed again
    // until the game shows its effect.
    bool press_until(KeySym keysym, const std::function<bool()>& effect) {
        const KeyCode code = window_.keycode(keysym);
        return poll_until(
            [&] {
                if (effect()) return true;
                window_.key(code, true);
                window_.key(code, false);
                return poll_until(effect, 1500ms);
            },
            action_deadline, 0ms);
    }

    EngineProcess& engine() { return window_.engine(); }

private:
    WindowedEngine window_;
};

// A round left to itself scores (the first apple lies ahead of the snake)
// and ends at the right wall.
void play_a_round(SnakeRun& run, const EngineTree& tree, int scores_before) {
    ASSERT_TRUE(run.press_until(XK_space, [&] { return run.field_shown(); })) << "space did not start a round";
    EXPECT_FALSE(run.title_shown());
    EXPECT_TRUE(poll_until([&] { return saved(tree).count == scores_before + 1; }, startup_deadline))
        << "no score was recorded on disk 1";
    EXPECT_TRUE(poll_until([&] { return run.title_shown(); }, action_deadline)) << "no title after the round";
}

TEST(Snake, KeepsItsHighScoresAndLevelAcrossBoots) {
    EngineTree tree(engine64_deliverable());
    tree.write_boot_image(snake_image());
    tree.write("disk1.bin", std::string(4096, '\0'));
    {
        SnakeRun run(tree);
        ASSERT_TRUE(poll_until([&] { return run.title_shown(); }, startup_deadline)) << "no title screen";
        // A zero disk is an empty table: no first line.
        EXPECT_FALSE(run.shows(40, first_score_top, 200, 20, dim_text_colour));
        ASSERT_TRUE(run.press_until(XK_2, [&] { return saved(tree).level == 2; })) << "level 2 was not saved";
        play_a_round(run, tree, 0);
        ASSERT_TRUE(run.press_until(XK_Escape, [&] { return !run.engine().running(); })) << "Escape did not quit";
    }
    const Saved first = saved(tree);
    ASSERT_EQ(first.scores.size(), 1u);
    EXPECT_GE(first.scores[0], 2);
    EXPECT_EQ(first.scores[0] % 2, 0) << "a level 2 round scores 2 an apple";

    SnakeRun run(tree);
    ASSERT_TRUE(poll_until([&] { return run.title_shown(); }, startup_deadline)) << "no title screen";
    EXPECT_TRUE(poll_until([&] { return run.shows(40, first_score_top, 200, 20, dim_text_colour); }, action_deadline))
        << "the high score of the first boot is not shown";
    play_a_round(run, tree, 1);
    const Saved second = saved(tree);
    EXPECT_EQ(second.level, 2);
    ASSERT_EQ(second.scores.size(), 2u);
    EXPECT_TRUE(std::find(second.scores.begin(), second.scores.end(), first.scores[0]) != second.scores.end());
    EXPECT_GE(second.scores[0], second.scores[1]);
}

}  // namespace
}  // namespace system_test
