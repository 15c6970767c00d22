// The display window on a real X server (Xvfb, no window manager): centred
// on the screen with a white border of 1 and a black inside of 1024 x 512,
// whose size start-up publishes to the guest; and the one message when
// there is no display.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/engine_process.h"
#include "tests/support/guest_map.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

namespace system_test {
namespace {

using namespace guest_map;

constexpr int window_width = 1024;
constexpr int window_height = 512;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t black = 0x000000;

struct Screen {
    int width, height;
    int x, y;  // where the window's outer corner must be
};

// Lets gtest show a Screen parameter as its size, such as 800x600, rather than as raw bytes.
void PrintTo(const Screen& s, std::ostream* out) { *out << s.width << "x" << s.height; }

class DisplayWindow : public testing::TestWithParam<std::tuple<Deliverable, Screen>> {};

TEST_P(DisplayWindow, IsCentredWithItsBorderAndPublishesItsSize) {
    auto [deliverable, screen] = GetParam();
    XvfbServer server(screen.width, screen.height);
    EngineTree tree(deliverable);
    tree.write_boot_image(std::vector<std::uint8_t>{});  // the framebuffer stays black
    LaunchOptions options;
    options.display = server.display();
    EngineProcess engine(tree, options);

    // A connection of the test's own, used to find the program's top-level window and read its
    // geometry.
    XConnection x(server.display());
    std::optional<Window> window = wait_for_only_window(x);
    ASSERT_TRUE(window) << "no single top-level window appeared";
    std::optional<WindowGeometry> g = window_geometry(x, *window);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, screen.x);
    EXPECT_EQ(g->y, screen.y);
    EXPECT_EQ(g->width, unsigned{window_width});
    EXPECT_EQ(g->height, unsigned{window_height});
    EXPECT_EQ(g->border_width, 1u);

    // Start-up writes the inside size of the window, without the border, into the guest's screen
    // words.
    EXPECT_TRUE(engine.wait_for_word(screen_width_word, window_width));
    EXPECT_TRUE(engine.wait_for_word(screen_height_word, window_height));
    EXPECT_EQ(engine.errors(), "");

    // The part of the window on the screen, border included, read from the root.
    const int outer_w = window_width + 2, outer_h = window_height + 2;
    // Clips the outer rectangle to the screen, since a centred window may stick out. For 800x600,
    // g->x is -112 and outer_w is 1026, so left is 0 and right is min(914, 800) = 800.
    const int left = std::max(g->x, 0), top = std::max(g->y, 0);
    const int right = std::min(g->x + outer_w, screen.width), bottom = std::min(g->y + outer_h, screen.height);
    std::vector<std::uint32_t> pixels =
        read_pixels(x, x.root(), left, top, static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    int wrong = 0;
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column) {
            // Coordinates from the outer corner, so 0 and outer_w - 1 (or outer_h - 1) fall on the
            // border.
            int wx = column - g->x, wy = row - g->y;  // 0 and outer - 1 are the border
            bool border = wx == 0 || wy == 0 || wx == outer_w - 1 || wy == outer_h - 1;
            std::uint32_t seen = pixels[static_cast<std::size_t>((row - top) * (right - left) + column - left)];
            // Every wrong pixel is counted, because wrong++ runs only after a mismatch, but only
            // the first five are reported.
            if (seen != (border ? white : black) && wrong++ < 5)
                ADD_FAILURE() << "pixel at window (" << wx << ", " << wy << ") is " << std::hex << seen;
        }
    EXPECT_EQ(wrong, 0);
}

// The expected corner is half of screen size minus inside size, truncated toward zero, with the
// border not counted: 1365x767 gives (341 / 2, 255 / 2) = (170, 127), and 800x600 gives (-112,
// 44).
INSTANTIATE_TEST_SUITE_P(
    Screens, DisplayWindow,
    testing::Combine(testing::ValuesIn(all_deliverables()),
                     testing::Values(Screen{1280, 1024, 128, 256}, Screen{800, 600, -112, 44},
                                     Screen{1365, 767, 170, 127})),  // halves truncated
    [](const auto& info) {
        // Test names join the deliverable's name and the screen size, so each pair gets its own
        // distinct name.
        const Screen& s = std::get<1>(info.param);
        return test_name(std::get<0>(info.param)) + "_" + std::to_string(s.width) + "x" + std::to_string(s.height);
    });

class NoDisplay : public testing::TestWithParam<Deliverable> {};

TEST_P(NoDisplay, ReportsOnceOnStandardErrorAndRuns) {
    EngineTree tree(GetParam());
    tree.write_boot_image(std::vector<std::uint8_t>{});
    struct Case {
        const char* what;
        std::optional<std::string> display;
    };
    // A DISPLAY that is not set and a DISPLAY naming a server that does not exist must both give
    // the same single message.
    for (const Case& c : {Case{"DISPLAY unset", std::nullopt}, Case{"DISPLAY naming no server", ":64999"}}) {
        SCOPED_TRACE(c.what);
        LaunchOptions options;
        options.display = c.display;
        EngineProcess engine(tree, options);
        const RemoteGuestMemory& memory = engine.guest_memory();
        // The guest clock must move forward first, which shows that the machine keeps running
        // without any window.
        ASSERT_TRUE(poll_until([&] { return memory.word(guest_clock_word) >= std::int64_t{1} << 31; },
                               action_deadline));
        EXPECT_TRUE(engine.running());
        EXPECT_EQ(engine.errors(), "X11 kapcsolathiba.\n");
        // No window was made, so the screen size words keep their value of zero.
        EXPECT_EQ(memory.word(screen_width_word), 0);
        EXPECT_EQ(memory.word(screen_height_word), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, NoDisplay, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
