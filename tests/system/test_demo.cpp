// The demo guest (build/demo.bin) booted by each built deliverable as
// scripts/run.sh boots it: it draws its status lines in the window and
// draws them again at a new window size, a typed key appears in its typing
// area, a held key sounds in the sample registers,
// core 1 paints the band in the last row, Escape and the window's close
// request power it off with status 0, and each boot adds one to the counter
// at the start of disk1.bin.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/guest_map.h"
#include "tests/support/polling.h"
#include "tests/support/windowed_engine.h"
#include "tests/support/x_window.h"

namespace system_test {
namespace {

// The demo's layout: 16 x 20 pixel cells, the title in the first row, the
// typing area from row 10 on, core 1's band in the last row (of 25 in the
// window of 1024 x 512).
constexpr int cell_width = 16, cell_height = 20;
constexpr int typing_row = 10, band_row = 24;
constexpr std::uint32_t title_colour = 0xFFD040;
constexpr std::uint32_t typed_colour = 0x80FF80;
constexpr std::uint32_t background_colour = 0x202438;

std::vector<std::uint8_t> demo_image() {
    std::ifstream in(DEMO_IMAGE_PATH, std::ios::binary);
    if (!in) throw std::runtime_error("no demo image at " DEMO_IMAGE_PATH);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A tree with the demo as its boot image and a disk 1 of zeros.
void lay_out_demo(const EngineTree& tree) {
    tree.write_boot_image(demo_image());
    tree.write("disk1.bin", std::string(4096, '\0'));
}

// The boot counter: the big-endian word at the start of disk1.bin.
std::uint64_t boot_count(const EngineTree& tree) {
    const std::string disk = tree.read("disk1.bin");
    std::uint64_t count = 0;
    for (int i = 0; i < 8 && i < static_cast<int>(disk.size()); ++i)
        count = count << 8 | static_cast<std::uint8_t>(disk[static_cast<std::size_t>(i)]);
    return count;
}

bool shows(const std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
    return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
}

// The demo in the window of a private X server, its status lines drawn and
// its input thread reading the window's keys.
class DemoRun {
public:
    explicit DemoRun(const Deliverable& deliverable) : tree_(deliverable) {
        lay_out_demo(tree_);
        window_.start(tree_);
    }

    EngineProcess& engine() { return window_.engine(); }
    const RemoteGuestMemory& memory() { return window_.memory(); }
    Display* display() const { return window_.display(); }
    Window window() const { return window_.window(); }

    void resize(unsigned width, unsigned height) {
        XResizeWindow(display(), window(), width, height);
        XSync(display(), False);
    }

    std::vector<std::uint32_t> pixels(int left, int top, unsigned width, unsigned height) {
        return read_pixels(window_.x(), window(), left, top, width, height);
    }

    std::vector<std::uint32_t> cells(int row, int col, int count) {
        return pixels(col * cell_width, row * cell_height, static_cast<unsigned>(count * cell_width), cell_height);
    }

    void key(KeySym keysym, bool down) { window_.key(window_.keycode(keysym), down); }
    void request_close() { window_.request_close(); }

private:
    EngineTree tree_;
    WindowedEngine window_;
};

class DemoTest : public testing::TestWithParam<Deliverable> {};

TEST_P(DemoTest, DrawsItsStatusAndTypedKeysThenEscapePowersOff) {
    DemoRun run(GetParam());
    ASSERT_TRUE(poll_until([&] { return shows(run.cells(0, 0, 20), title_colour); }, startup_deadline))
        << "no title drawn";
    const std::vector<std::uint32_t> before = run.cells(typing_row, 0, 2);
    EXPECT_FALSE(shows(before, typed_colour));

    // Quick taps, each pressed and released at once.
    for (KeySym key : {XK_a, XK_b}) {
        run.key(key, true);
        run.key(key, false);
    }
    EXPECT_TRUE(poll_until([&] { return shows(run.cells(typing_row, 0, 1), typed_colour); }, action_deadline))
        << "the typed key did not appear";
    EXPECT_TRUE(poll_until([&] { return shows(run.cells(typing_row, 1, 1), typed_colour); }, action_deadline))
        << "the second key did not appear beside the first";
    EXPECT_NE(run.cells(typing_row, 0, 2), before);
    EXPECT_TRUE(run.engine().running());

    run.key(XK_Escape, true);
    run.key(XK_Escape, false);
    const std::optional<ExitStatus> status = run.engine().wait_for_exit(action_deadline);
    ASSERT_TRUE(status) << "Escape did not power off";
    EXPECT_TRUE(status->exited()) << *status;
    EXPECT_EQ(status->code(), 0);
}

TEST_P(DemoTest, FillsTheWindowAtItsNewSize) {
    DemoRun run(GetParam());
    // The title as a whole: a redraw can catch it half drawn, so it counts
    // once it has stayed the same for a while.
    std::vector<std::uint32_t> title;
    ASSERT_TRUE(poll_until(
        [&] {
            std::vector<std::uint32_t> now = run.cells(0, 0, 20);
            bool settled = shows(now, title_colour) && now == title;
            title = std::move(now);
            return settled;
        },
        startup_deadline, 500ms));
    // Wider and higher (still on the screen): the title is drawn again,
    // unchanged, in rows of the new width, and the background reaches the
    // new right edge.
    run.resize(1100, 740);
    const auto refilled = [&] {
        const std::vector<std::uint32_t> edge = run.pixels(1050, 300, 50, 100);
        return run.cells(0, 0, 20) == title &&
               std::count(edge.begin(), edge.end(), background_colour) == static_cast<long>(edge.size());
    };
    EXPECT_TRUE(poll_until(refilled, action_deadline)) << "the demo did not follow the window's size";
}

TEST_P(DemoTest, HeldKeySoundsAndCoreOnePaintsTheBand) {
    DemoRun run(GetParam());
    ASSERT_TRUE(poll_until([&] { return shows(run.cells(0, 0, 20), title_colour); }, startup_deadline));
    const auto sounding = [&] {
        return run.memory().word(guest_map::left_sample_word) != 0 &&
               run.memory().word(guest_map::right_sample_word) != 0;
    };
    EXPECT_FALSE(sounding());
    // An arrow key repeats its code for as long as it is held.
    run.key(XK_Right, true);
    EXPECT_TRUE(poll_until(sounding, action_deadline)) << "no tone while the key is held";
    run.key(XK_Right, false);
    EXPECT_TRUE(poll_until([&] { return !sounding(); }, action_deadline)) << "the tone went on after the key";

    // Core 1 runs wherever the host gave it a thread (its state word left 0).
    if (run.memory().word(guest_map::core_state_word(1)) == 0) GTEST_SKIP() << "no thread for core 1 on this host";
    EXPECT_TRUE(run.engine().wait_for_word(guest_map::core_state_word(1), guest_map::state_run));
    EXPECT_TRUE(poll_until(
        [&] {
            const std::vector<std::uint32_t> band = run.cells(band_row, 0, 64);
            return std::count(band.begin(), band.end(), background_colour) == 0;
        },
        action_deadline))
        << "core 1's band is not painted";
}

TEST_P(DemoTest, WindowCloseRequestPowersOff) {
    DemoRun run(GetParam());
    ASSERT_TRUE(poll_until([&] { return shows(run.cells(0, 0, 20), title_colour); }, startup_deadline));
    run.request_close();
    // The request is read at a redraw; the forced one comes within about 9 s.
    const std::optional<ExitStatus> status = run.engine().wait_for_exit(action_deadline);
    ASSERT_TRUE(status) << "the close request did not power off";
    EXPECT_TRUE(status->exited()) << *status;
    EXPECT_EQ(status->code(), 0);
}

TEST_P(DemoTest, BootCounterOnDiskOneGrowsWithEachBoot) {
    EngineTree tree(GetParam());
    lay_out_demo(tree);
    for (std::uint64_t boot = 1; boot <= 2; ++boot) {
        EngineProcess engine(tree);  // no display: the terminal renderer's path
        EXPECT_TRUE(poll_until([&] { return boot_count(tree) == boot; }, startup_deadline))
            << "boot " << boot << " left the counter at " << boot_count(tree);
        // Disk writes are in the file at once; the run can end any way.
        engine.kill();
    }
    EXPECT_EQ(tree.read("disk1.bin").size(), 4096u) << "the disk grew";
}

INSTANTIATE_TEST_SUITE_P(Deliverables, DemoTest, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
