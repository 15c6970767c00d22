// The key names guest programs use against the codes the input thread
// delivers: each name assembles to the code a press of its key gives, and a
// program that reads keys by name, run on the reference executor, follows
// the keys the input code hands it.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "core/memory_map.h"
#include "core/reference_executor.h"
#include "input/input_events.h"
#include "tests/support/guest_buffer.h"
#include "tools/sqasm/assembler.h"
#include "tools/sqasm/predefined.h"

namespace {

// A key of the window, as the X server reports its press.
struct Key {
    const char* name;      // the name of the code the guest should receive
    unsigned long keysym;  // unshifted keysym
    int byte;              // what the 1-byte string lookup gives, -1 nothing
};

const Key keys[] = {
    {"super_key_code", XK_Super_L, -1},     {"home_key_code", XK_Home, -1},
    {"end_key_code", XK_End, -1},           {"backspace_key_code", XK_BackSpace, 8},
    {"return_key_code", XK_Return, 13},     {"up_key_code", XK_Up, -1},
    {"left_key_code", XK_Left, -1},         {"down_key_code", XK_Down, -1},
    {"right_key_code", XK_Right, -1},       {"caret_key_code", XK_asciicircum, '^'},
    {"escape_key_code", XK_Escape, 27},     {"delete_key_code", XK_Delete, 127},
    {"tilde_key_code", XK_asciitilde, '~'}, {"tab_key_code", XK_Tab, '\t'},
    {"print_key_code", XK_Print, -1},
};

const Key& key_named(const std::string& name) {
    for (const Key& k : keys)
        if (name == k.name) return k;
    throw std::invalid_argument(name);
}

InputEvent key_event(int type, const Key& key) {
    InputEvent event{type, static_cast<std::uint8_t>(8 + (&key - keys)), key.keysym};
    if (key.byte >= 0) {
        event.looked_up_count = 1;
        event.looked_up_byte = static_cast<std::uint8_t>(key.byte);
    }
    return event;
}

// The input thread's key handling over a private guest memory.
class KeyNames : public testing::Test {
protected:
    GuestBuffer memory;
    std::uint8_t* saved = guest_memory;
    InputState state;

    void SetUp() override { guest_memory = memory.bytes; }
    void TearDown() override { guest_memory = saved; }

    // The key is pressed and released within one poll.
    void tap(const Key& key) {
        handle_input_event(state, key_event(KeyPress, key));
        handle_input_event(state, key_event(KeyRelease, key));
    }

    // The loop's delivery step, when the guest has emptied the register.
    void deliver() {
        if (!key_register_full()) deliver_key(state.keyboard);
    }
};

TEST_F(KeyNames, EveryPredefinedKeyCodeHasAKeyHere) {
    std::set<std::string> predefined, here;
    for (const PredefinedValue& v : predefined_key_codes()) predefined.insert(v.name);
    for (const Key& k : keys) here.insert(k.name);
    EXPECT_EQ(predefined, here);
}

TEST(SqasmHelp, ListsEveryKeyCodeWithItsValue) {
    std::FILE* help = popen("'" SQASM_PATH "' --help", "r");
    ASSERT_NE(help, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, help)) > 0;) text.append(buffer, n);
    EXPECT_EQ(pclose(help), 0);
    for (const PredefinedValue& v : predefined_key_codes()) {
        const std::regex line("\\n  " + std::string(v.name) + " +" + std::to_string(v.value) + "\\n");
        EXPECT_TRUE(std::regex_search(text, line)) << v.name;
    }
}

TEST_F(KeyNames, EachNameAssemblesToTheCodeItsKeyDelivers) {
    for (const Key& key : keys) {
        Assembly a = assemble_source(std::string(".word ") + key.name);
        ASSERT_TRUE(a.ok) << key.name;
        ASSERT_EQ(a.image.size(), 8u);
        std::int64_t assembled = 0;
        for (std::uint8_t byte : a.image) assembled = assembled << 8 | byte;

        memory.set_word(key_register_word, 0);
        tap(key);
        deliver();
        EXPECT_EQ(memory.word(key_register_word), assembled) << key.name;
        EXPECT_NE(assembled, 0) << key.name;
    }
}

TEST_F(KeyNames, ProgramFollowsTheArrowsItIsTypedUntilEscape) {
    Assembly a = assemble_source(
        ".include \"std.sq\"\n"
        "next:\n"
        "    wait_nonzero key_register_word\n"
        "    move key_register_word, key\n"
        "    clear key_register_word\n"
        "    jeq key, =escape_key_code, done\n"
        "    jne key, =left_key_code, not_left\n"
        "    dec x\n"
        "not_left:\n"
        "    jne key, =right_key_code, next\n"
        "    inc x\n"
        "    jump next\n"
        "done:\n"
        "    halt\n"
        "    std_data 0x100000\n"
        "key: .word 0\n"
        "x: .word 0\n",
        "arrows.sq");
    for (const std::string& e : a.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(a.ok);
    std::memcpy(memory.bytes, a.image.data(), a.image.size());
    std::uint64_t done = 0, x = 0;
    for (const AssembledSymbol& s : a.symbols) {
        if (s.name == "done") done = static_cast<std::uint64_t>(s.value);
        if (s.name == "x") x = static_cast<std::uint64_t>(s.value);
    }

    // Typed faster than the guest takes them: the input code queues them.
    for (const char* name : {"right_key_code", "right_key_code", "up_key_code", "left_key_code", "right_key_code",
                             "escape_key_code"})
        tap(key_named(name));
    std::uint64_t pc = 0;
    for (int burst = 0; burst < 20000 && pc != done; ++burst) {
        pc = reference_burst<true>(memory.bytes, pc);
        deliver();
    }
    ASSERT_EQ(pc, done) << "the program did not see Escape";
    EXPECT_EQ(memory.word(x), 2);
}

}  // namespace
