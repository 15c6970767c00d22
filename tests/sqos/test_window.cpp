// sqos in a deliverable's window under a private X server, typed at through
// XTest as a person types: a command, a file edited and saved in the
// editor and shown by cat, a looping program stopped with Ctrl-C, and exit,
// which powers the machine off with the file on disk 1. The screen is read
// back from the kernel's text grid in guest memory (its symbols from
// build/sqos.sym).
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/sqos/sqos_session.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_tree.h"
#include "tests/support/polling.h"
#include "tests/support/windowed_engine.h"

namespace sqos_test {
namespace {

using namespace std::chrono_literals;
using system_test::EngineTree;
using system_test::WindowedEngine;

// The kernel's symbols: name to address.
std::map<std::string, std::uint64_t> kernel_symbols() {
    std::string path = SQOS_IMAGE_PATH;
    std::ifstream in(path.substr(0, path.size() - 4) + ".sym");
    std::map<std::string, std::uint64_t> symbols;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string address, name, rest;
        if (!(words >> address >> name) || (words >> rest) || address.size() != 16) continue;
        symbols[name] = std::stoull(address, nullptr, 16);
    }
    return symbols;
}

class WindowSession {
public:
    explicit WindowSession(const EngineTree& tree) : symbols_(kernel_symbols()) { window_.start(tree); }

    // The terminal's rows as text, trailing blanks cut (or kept, up to the
    // cursor's column on its row).
    std::vector<std::string> screen(bool to_cursor = false) {
        const auto& memory = window_.memory();
        std::int64_t rows = memory.word(symbols_.at("rows")), columns = memory.word(symbols_.at("columns"));
        std::vector<std::string> lines;
        for (std::int64_t r = 0; r < rows && r < 100; ++r) {
            auto row = static_cast<std::uint64_t>(memory.word(symbols_.at("cells") + 8 * static_cast<std::uint64_t>(r)));
            std::vector<std::uint8_t> bytes = memory.bytes(row, static_cast<std::size_t>(columns));
            std::string text(bytes.begin(), bytes.end());
            if (to_cursor && r == memory.word(symbols_.at("cursor_row")))
                text.resize(static_cast<std::size_t>(std::min(columns, memory.word(symbols_.at("cursor_column")))));
            else
                text.erase(text.find_last_not_of(' ') + 1);
            lines.push_back(text);
        }
        return lines;
    }
    // The cursor's row up to the cursor.
    std::string cursor_line() {
        std::vector<std::string> lines = screen(true);
        auto row = static_cast<std::size_t>(window_.memory().word(symbols_.at("cursor_row")));
        return row < lines.size() ? lines[row] : "";
    }
    std::string text() {
        std::string all;
        for (const std::string& line : screen()) all += line + "\n";
        return all;
    }
    bool shows(const std::string& text) {
        for (const std::string& line : screen())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // One key press (with Shift when its character needs it).
    void press(KeySym keysym, bool control = false) {
        KeyCode code = window_.keycode(keysym);
        bool shift = XkbKeycodeToKeysym(window_.display(), code, 0, 0) != keysym;
        KeyCode modifier = window_.keycode(control ? XK_Control_L : XK_Shift_L);
        if (shift || control) window_.key(modifier, true);
        window_.key(code, true);
        std::this_thread::sleep_for(30ms);
        window_.key(code, false);
        if (shift || control) window_.key(modifier, false);
        std::this_thread::sleep_for(40ms);
    }

    // Types the text where the cursor's line shows what is typed: each
    // character is pressed again until the line ends with the text so far
    // (a press can be missed under the X server).
    bool type(const std::string& text) {
        std::string before = cursor_line(), typed;
        for (char c : text) {
            typed += c;
            KeySym keysym = c == ' ' ? XK_space : c == '>' ? XK_greater : c == '.' ? XK_period : c == '/' ? XK_slash
                                                                                                : XStringToKeysym(std::string(1, c).c_str());
            bool shown = false;
            for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
                press(keysym);
                shown = system_test::poll_until(
                    [&] {
                        std::string line = cursor_line();
                        return line.size() >= typed.size() && line.compare(line.size() - typed.size(), typed.size(), typed) == 0;
                    },
                    1500ms);
            }
            if (!shown) {
                ADD_FAILURE() << "typing '" << text << "': the line shows '" << cursor_line() << "'";
                return false;
            }
        }
        return true;
    }

    WindowedEngine& window() { return window_; }

private:
    std::map<std::string, std::uint64_t> symbols_;
    WindowedEngine window_;
};

TEST(WindowSession, CommandEditCatInterruptAndExit) {
    EngineTree tree(system_test::engine64_deliverable());
    Machine machine;
    machine.install("spin", "/bin/spin");
    tree.write("disk0.bin", system_test::read_file(machine.dir() / "disk0.bin"));
    tree.write("disk1.bin", system_test::read_file(machine.disk()));
    WindowSession session(tree);
    const auto prompt = [&] { return session.cursor_line() == "/home$ "; };
    ASSERT_TRUE(system_test::poll_until(prompt, system_test::startup_deadline)) << "no prompt";

    ASSERT_TRUE(session.type("echo hello > f.txt"));
    session.press(XK_Return);
    ASSERT_TRUE(system_test::poll_until(prompt, system_test::action_deadline));

    ASSERT_TRUE(session.type("edit f.txt"));
    session.press(XK_Return);
    ASSERT_TRUE(system_test::poll_until([&] { return session.shows("f.txt") && session.shows("hello") && !session.shows("edit f.txt"); },
                                        system_test::action_deadline))
        << "the editor did not show the file";
    session.press(XK_End);
    ASSERT_TRUE(session.type(" world"));
    session.press(XK_s, true);  // Ctrl-S saves
    ASSERT_TRUE(system_test::poll_until([&] { return session.shows("Wrote 1 lines"); }, system_test::action_deadline));
    session.press(XK_Escape);
    session.press(XK_q);
    ASSERT_TRUE(system_test::poll_until(prompt, system_test::action_deadline)) << "the editor did not quit";

    ASSERT_TRUE(session.type("cat f.txt"));
    session.press(XK_Return);
    ASSERT_TRUE(system_test::poll_until([&] { return session.shows("hello world") && prompt(); }, system_test::action_deadline));

    ASSERT_TRUE(session.type("spin 1000000000"));
    session.press(XK_Return);
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(prompt()) << "the program ended by itself:\n" << session.text();
    session.press(XK_c, true);  // Ctrl-C
    ASSERT_TRUE(system_test::poll_until([&] { return session.shows("^C") && prompt(); }, system_test::action_deadline))
        << "Ctrl-C did not stop the program";

    ASSERT_TRUE(session.type("exit"));
    session.press(XK_Return);
    auto status = session.window().engine().wait_for_exit();
    ASSERT_TRUE(status && status->exited()) << "the machine did not power off";
    system_test::write_file(machine.disk(), tree.read("disk1.bin"));
    EXPECT_EQ(machine.file("/home/f.txt"), "hello world\n");
}

// Every deliverable boots it to the prompt, and exit powers it off.
class WindowBoot : public ::testing::TestWithParam<system_test::Deliverable> {};

TEST_P(WindowBoot, BootsToThePromptAndPowersOff) {
    EngineTree tree(GetParam());
    tree.write("disk0.bin", system_test::read_file(SQOS_IMAGE_PATH));
    tree.write("disk1.bin", system_test::read_file(SQOS_DISK_PATH));
    WindowSession session(tree);
    ASSERT_TRUE(system_test::poll_until([&] { return session.cursor_line() == "/home$ "; }, system_test::startup_deadline))
        << "no prompt:\n" << session.text();
    ASSERT_TRUE(session.type("exit"));
    session.press(XK_Return);
    auto status = session.window().engine().wait_for_exit(system_test::startup_deadline);
    EXPECT_TRUE(status && status->exited()) << "the machine did not power off";
}

INSTANTIATE_TEST_SUITE_P(Deliverables, WindowBoot, ::testing::ValuesIn(system_test::all_deliverables()),
                         system_test::DeliverableName());

}  // namespace
}  // namespace sqos_test
