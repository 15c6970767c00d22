// The standard macro library, each macro run on the sequential reference
// executor over a table of inputs that includes negative numbers and the
// edges of 64-bit arithmetic. Device macros meet a test standing in for the
// host between bursts, following the register protocols.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "core/memory_map.h"
#include "core/reference_executor.h"
#include "tests/support/guest_buffer.h"
#include "tests/asm/assembled_program.h"

namespace {

constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();

const std::int64_t values[] = {0, 1, -1, 2, -2, 7, -7, 1000000007, -123456789012345, max64, min64, max64 - 1,
                               min64 + 1, 0x5555555555555555, static_cast<std::int64_t>(0xAAAAAAAAAAAAAAAA)};

// Expected results are computed on unsigned words so that wraparound has no undefined behaviour.
// wrap turns them back into signed values, for example wrap(bits(max64) + 1) is min64.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t bits(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// A program built from `code` between the library and its data: it starts
// at 0 and ends by reaching `done`. Words a, b, c, d are inputs; results are
// words the code names, declared with `results`.
class StdProgram : public AssembledProgram {
public:
    // The source is laid out as: library include, the code, done, the library's data with 0x100000
    // (the value std_sp is later expected to return to), inputs a to d, then the result words.
    // Labels are therefore resolved once, and every run reuses the same image.
    explicit StdProgram(const std::string& code, const std::string& results = "")
        : AssembledProgram(".include \"std.sq\"\n" + code + "\ndone:\n    halt\n" +
                           "std_data 0x100000\na: .word 0\nb: .word 0\nc: .word 0\nd: .word 0\n" + results) {}

    // Loads the program with the inputs, runs it to `done` (calling `host`
    // between bursts) and checks that the library's scratch words are zero.
    void run(std::initializer_list<std::pair<const char*, std::int64_t>> inputs,
             const std::function<void()>& host = nullptr) {
        // Only the image's bytes are restored on each run. Memory beyond the image keeps what
        // earlier runs and host callbacks left there, which is why the disk test clears its device
        // words itself.
        std::memcpy(memory.bytes, image_.data(), image_.size());
        // Inputs are written after the image copy, so they replace the `.word 0` defaults of a to
        // d.
        for (auto& [name, value] : inputs) memory.set_word(at(name), value);
        std::uint64_t pc = 0, done = at("done");
        // A run is capped at 20000 bursts. The host callback runs after every burst, including the
        // one that reaches done, so device protocols advance between bursts exactly as a host
        // thread would see them.
        for (int burst = 0; burst < 20000 && pc != done; ++burst) {
            pc = reference_burst<true>(memory.bytes, pc);
            if (host) host();
        }
        ASSERT_EQ(pc, done) << "the program did not finish";
        // Each of these scratch words must be zero after every run. A macro that returns the right
        // result but leaves scratch dirty still fails here.
        for (const char* scratch : {"std_z", "std_t0", "std_t1", "std_t2", "std_t3", "std_t4", "std_t5", "std_t6",
                                    "std_t7", "std_t8", "std_t9"})
            EXPECT_EQ(word(scratch), 0) << scratch;
    }

    // Reads the value by label from the running memory, not from the assembled image.
    std::int64_t word(const std::string& name) const { return memory.word(at(name)); }

    // Public so that tests and host callbacks can set device words before and during a run.
    GuestBuffer memory;

private:
};

std::string result_words(std::initializer_list<const char*> names) {
    // Appends one result word per name. The word's label is the given name.
    std::string s;
    for (const char* n : names) s += std::string(n) + ": .word 0x5A5A5A5A5A5A5A5A\n";  // not zero: results must be written
    return s;
}

TEST(StdMacros, MovingAndArithmetic) {
    // Each arithmetic macro runs over 15 values of a times 5 values of b, including both extremes.
    // `move r_self, r_self` checks that a move onto its own source keeps the value.
    StdProgram p(
        "    move a, r_move\n"
        "    set r_set, -0x8000000000000000\n"
        "    move b, r_add\n    add a, r_add\n"
        "    move b, r_sub\n    sub a, r_sub\n"
        "    move a, r_neg\n    neg r_neg\n"
        "    move a, r_inc\n    inc r_inc\n"
        "    move a, r_dec\n    dec r_dec\n"
        "    move a, r_addi\n    addi -0x7FFFFFFFFFFFFFFF, r_addi\n"
        "    move a, r_self\n    move r_self, r_self\n"
        "    move a, r_clear\n    clear r_clear\n",
        result_words({"r_move", "r_set", "r_add", "r_sub", "r_neg", "r_inc", "r_dec", "r_addi", "r_self", "r_clear"}));
    for (std::int64_t a : values)
        for (std::int64_t b : {std::int64_t{0}, std::int64_t{-1}, max64, min64, std::int64_t{12345}}) {
            SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
            p.run({{"a", a}, {"b", b}});
            EXPECT_EQ(p.word("r_move"), a);
            // The literal -0x8000000000000000 must assemble to min64 itself, whatever a and b are.
            EXPECT_EQ(p.word("r_set"), min64);
            EXPECT_EQ(p.word("r_add"), wrap(bits(b) + bits(a)));
            EXPECT_EQ(p.word("r_sub"), wrap(bits(b) - bits(a)));
            EXPECT_EQ(p.word("r_neg"), wrap(0 - bits(a)));
            EXPECT_EQ(p.word("r_inc"), wrap(bits(a) + 1));
            EXPECT_EQ(p.word("r_dec"), wrap(bits(a) - 1));
            // addi adds its immediate with wraparound. For example, a = 0 gives min64 + 1, and a =
            // -2 wraps to max64.
            EXPECT_EQ(p.word("r_addi"), wrap(bits(a) - 0x7FFFFFFFFFFFFFFF));
            EXPECT_EQ(p.word("r_self"), a);
            EXPECT_EQ(p.word("r_clear"), 0);
        }
}

TEST(StdMacros, BranchesBySignAndComparison) {
    // record and record2 store 1 when the branch is taken and 0 when it falls through. The @
    // labels let each expansion jump within itself. Every branch is tried on all 225 pairs of
    // values.
    StdProgram p(
        ".macro record test, out\n"
        "    test a, @yes\n    set out, 0\n    jump @end\n@yes:\n    set out, 1\n@end:\n.endm\n"
        ".macro record2 test, out\n"
        "    test a, b, @yes\n    set out, 0\n    jump @end\n@yes:\n    set out, 1\n@end:\n.endm\n"
        "    record jz, r_jz\n    record jnz, r_jnz\n    record jneg, r_jneg\n"
        "    record jpos, r_jpos\n    record jlez, r_jlez\n    record jgez, r_jgez\n"
        "    record2 jlt, r_jlt\n    record2 jle, r_jle\n    record2 jeq, r_jeq\n"
        "    record2 jne, r_jne\n    record2 jgt, r_jgt\n    record2 jge, r_jge\n"
        "    jump skip\n    set r_jump, 1\nskip:\n",
        result_words({"r_jz", "r_jnz", "r_jneg", "r_jpos", "r_jlez", "r_jgez", "r_jlt", "r_jle", "r_jeq", "r_jne",
                      "r_jgt", "r_jge", "r_jump"}));
    for (std::int64_t a : values)
        for (std::int64_t b : values) {
            SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
            p.run({{"a", a}, {"b", b}});
            EXPECT_EQ(p.word("r_jz"), a == 0);
            EXPECT_EQ(p.word("r_jnz"), a != 0);
            EXPECT_EQ(p.word("r_jneg"), a < 0);
            EXPECT_EQ(p.word("r_jpos"), a > 0);
            EXPECT_EQ(p.word("r_jlez"), a <= 0);
            EXPECT_EQ(p.word("r_jgez"), a >= 0);
            EXPECT_EQ(p.word("r_jlt"), a < b);
            EXPECT_EQ(p.word("r_jle"), a <= b);
            EXPECT_EQ(p.word("r_jeq"), a == b);
            EXPECT_EQ(p.word("r_jne"), a != b);
            EXPECT_EQ(p.word("r_jgt"), a > b);
            EXPECT_EQ(p.word("r_jge"), a >= b);
            // The pattern left by result_words is still there, so the unconditional jump skipped
            // the set.
            EXPECT_EQ(p.word("r_jump"), 0x5A5A5A5A5A5A5A5A);
        }
}

TEST(StdMacros, MultiplyDivideAndBitwise) {
    StdProgram p(
        "    mul a, b, r_mul\n"
        "    div a, b, r_q, r_r\n"
        "    and a, b, r_and\n    or a, b, r_or\n    xor a, b, r_xor\n"
        "    move a, r_not\n    not r_not\n"
        "    move a, c\n    mul c, c, c\n",  // operands and result in one word
        result_words({"r_mul", "r_q", "r_r", "r_and", "r_or", "r_xor", "r_not"}));
    for (std::int64_t a : values)
        for (std::int64_t b : values) {
            SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
            p.run({{"a", a}, {"b", b}});
            EXPECT_EQ(p.word("r_mul"), wrap(bits(a) * bits(b)));
            // Division conventions the library is held to. Division by zero gives quotient -1 and
            // remainder a, and min64 / -1 wraps to min64 with remainder 0. Otherwise division
            // truncates and the remainder takes the dividend's sign, for example -7 / 2 gives -3
            // remainder -1.
            std::int64_t q = b == 0 ? -1 : (a == min64 && b == -1) ? min64 : a / b;
            std::int64_t r = b == 0 ? a : (a == min64 && b == -1) ? 0 : a % b;
            EXPECT_EQ(p.word("r_q"), q);
            EXPECT_EQ(p.word("r_r"), r);
            EXPECT_EQ(p.word("r_and"), a & b);
            EXPECT_EQ(p.word("r_or"), a | b);
            EXPECT_EQ(p.word("r_xor"), a ^ b);
            EXPECT_EQ(p.word("r_not"), ~a);
            EXPECT_EQ(p.word("c"), wrap(bits(a) * bits(a)));
        }
}

// The out-of-line forms against the inline ones and the host's arithmetic;
// the routines run inside a subroutine too, a level down the stack.
TEST(StdMacros, OutOfLineFormsMatchTheInlineOnes) {
    StdProgram p(
        ".macro record2 test, out\n"
        "    test a, b, @yes\n    set out, 0\n    jump @end\n@yes:\n    set out, 1\n@end:\n.endm\n"
        "start:\n"
        "    mul a, b, i_mul\n    mul_call a, b, r_mul\n"
        "    div a, b, i_q, i_r\n    div_call a, b, r_q, r_r\n"
        "    and a, b, i_and\n    and_call a, b, r_and\n"
        "    or a, b, i_or\n    or_call a, b, r_or\n"
        "    xor a, b, i_xor\n    xor_call a, b, r_xor\n"
        "    record2 jlt_call, r_jlt\n    record2 jle_call, r_jle\n    record2 jeq_call, r_jeq\n"
        "    record2 jne_call, r_jne\n    record2 jgt_call, r_jgt\n    record2 jge_call, r_jge\n"
        "    compare_call a, b, @lt, @eq, @gt\n"
        "@lt: set r_cmp, -1\n    jump @compared\n@eq: set r_cmp, 0\n    jump @compared\n@gt: set r_cmp, 1\n"
        "@compared:\n"
        "    call nested\n"
        "    jump done\n"
        "nested:\n"
        "    move a, c\n    mul_call c, c, c\n"               // operands and result in one word
        "    div_call b, a, d, b\n"                            // the divisor's word takes the remainder
        "    ret\n"
        "    std_routines\n",
        result_words({"i_mul", "r_mul", "i_q", "r_q", "i_r", "r_r", "i_and", "r_and", "i_or", "r_or", "i_xor", "r_xor",
                      "r_jlt", "r_jle", "r_jeq", "r_jne", "r_jgt", "r_jge", "r_cmp"}));
    // The same conventions as the inline division test, written as functions so they can also be
    // applied to the nested call's (b, a) order.
    auto quotient = [](std::int64_t x, std::int64_t y) { return y == 0 ? -1 : (x == min64 && y == -1) ? min64 : x / y; };
    auto remainder = [](std::int64_t x, std::int64_t y) { return y == 0 ? x : (x == min64 && y == -1) ? 0 : x % y; };
    for (std::int64_t a : values)
        for (std::int64_t b : values) {
            SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
            p.run({{"a", a}, {"b", b}});
            // Each called result must equal the inline one bit for bit, before both are checked
            // against the host.
            for (const char* op : {"mul", "q", "r", "and", "or", "xor"})
                EXPECT_EQ(p.word(std::string("r_") + op), p.word(std::string("i_") + op)) << op;
            EXPECT_EQ(p.word("r_mul"), wrap(bits(a) * bits(b)));
            EXPECT_EQ(p.word("r_q"), quotient(a, b));
            EXPECT_EQ(p.word("r_r"), remainder(a, b));
            EXPECT_EQ(p.word("r_and"), a & b);
            EXPECT_EQ(p.word("r_or"), a | b);
            EXPECT_EQ(p.word("r_xor"), a ^ b);
            EXPECT_EQ(p.word("r_jlt"), a < b);
            EXPECT_EQ(p.word("r_jle"), a <= b);
            EXPECT_EQ(p.word("r_jeq"), a == b);
            EXPECT_EQ(p.word("r_jne"), a != b);
            EXPECT_EQ(p.word("r_jgt"), a > b);
            EXPECT_EQ(p.word("r_jge"), a >= b);
            // (a > b) - (a < b) gives -1, 0 or 1, matching the three compare targets.
            EXPECT_EQ(p.word("r_cmp"), (a > b) - (a < b));
            EXPECT_EQ(p.word("c"), wrap(bits(a) * bits(a)));
            EXPECT_EQ(p.word("d"), quotient(b, a));
            EXPECT_EQ(p.word("b"), remainder(b, a));
            // After the subroutine call, the nested call and the routines' own calls, the stack
            // pointer must be back at the value given to std_data.
            EXPECT_EQ(p.word("std_sp"), 0x100000);
        }
}

// What the out-of-line forms are for: fewer bytes at each use.
TEST(StdMacros, OutOfLineFormsTakeLessCodeAtEachUse) {
    const char* forms[][2] = {{"jne a, b, x", "jne_call a, b, x"},
                              {"compare a, b, x, x, x", "compare_call a, b, x, x, x"},
                              {"mul a, b, a", "mul_call a, b, a"},
                              {"div a, b, a, b", "div_call a, b, a, b"},
                              {"xor a, b, a", "xor_call a, b, a"}};
    for (auto& form : forms) {
        // Labels x, y and z bracket the inline expansion and the called expansion. std_routines
        // comes after z, so the shared routine bodies count against neither.
        StdProgram p(std::string("x: ") + form[0] + "\ny: " + form[1] + "\nz:\n    std_routines\n");
        std::uint64_t inline_size = p.at("y") - p.at("x"), called_size = p.at("z") - p.at("y");
        // Instructions here take 24 bytes, so the called form may use at most 22 instructions and
        // must also be under two thirds of the inline size.
        EXPECT_LE(called_size, 24u * 22) << form[1];
        EXPECT_LT(called_size, inline_size * 2 / 3) << form[1];
    }
}

TEST(StdMacros, PowersOfTwo) {
    // Shifts 0 and 63 are the edges, 32 is the half word, and 62 is the largest shift that keeps a
    // magnitude bit of min64.
    const int shifts[] = {0, 1, 7, 32, 62, 63};
    std::string code, results;
    for (int n : shifts) {
        std::string k = std::to_string(n);
        for (const char* op : {"shl", "shr", "sar", "divp2"}) {
            std::string r = std::string("r_") + op + k;
            code += "    move a, " + r + "\n    " + op + " " + r + ", " + k + "\n";
            results += r + ": .word 0\n";
        }
    }
    StdProgram p(code, results);
    for (std::int64_t a : values)
        for (int n : shifts) {
            SCOPED_TRACE(testing::Message() << "a=" << a << " n=" << n);
            p.run({{"a", a}});
            std::string k = std::to_string(n);
            EXPECT_EQ(p.word("r_shl" + k), wrap(bits(a) << n));
            EXPECT_EQ(p.word("r_shr" + k), wrap(bits(a) >> n));
            EXPECT_EQ(p.word("r_sar" + k), a >> n);
            // divp2 rounds toward zero, unlike sar: for a = -7, n = 1, sar gives -4 and divp2
            // gives -3. The magnitude is taken unsigned, so min64 negates to 2^63 without
            // overflow, and for n = 0 it wraps back to min64.
            std::uint64_t magnitude = (a < 0 ? 0 - bits(a) : bits(a)) >> n;  // rounds toward zero
            std::int64_t divided = a < 0 ? wrap(0 - magnitude) : wrap(magnitude);
            EXPECT_EQ(p.word("r_divp2" + k), divided);
        }
}

TEST(StdMacros, IndirectAccessStackAndCalls) {
    StdProgram p(
        "    load p_a, r_load\n"          // r_load = word at the address in p_a (that is, a)
        "    store b, p_c\n"              // c = b
        "    push a\n    push b\n    pop r_pop1\n    pop r_pop2\n"
        "    move std_sp, r_sp\n"
        "    call twice\n"                // r_twice = 2 * a, through a nested call
        "    jumpi p_skip\n"
        "    set r_jumpi, 1\n"
        "skip:\n"
        "    jump done\n"
        "twice:\n    call copy_a\n    add r_twice, r_twice\n    ret\n"
        "copy_a:\n    move a, r_twice\n    ret\n",
        result_words({"r_load", "r_pop1", "r_pop2", "r_sp", "r_twice", "r_jumpi"}) +
            "p_a: .word a\np_c: .word c\np_skip: .word skip\n");
    for (std::int64_t a : values) {
        // b is the complement of a, so the two pushed values always differ and a pop order swapped
        // by the stack would show.
        std::int64_t b = wrap(~bits(a));
        SCOPED_TRACE(testing::Message() << "a=" << a);
        p.run({{"a", a}, {"b", b}, {"c", 0}});
        EXPECT_EQ(p.word("r_load"), a);
        EXPECT_EQ(p.word("c"), b);
        EXPECT_EQ(p.word("r_pop1"), b);
        EXPECT_EQ(p.word("r_pop2"), a);
        // r_sp is read after two pushes and two pops, so the stack must balance within
        // straight-line code as well as across calls.
        EXPECT_EQ(p.word("r_sp"), 0x100000);
        EXPECT_EQ(p.word("r_twice"), wrap(bits(a) * 2));
        // jumpi went to the address held in p_skip, so the set before skip never ran.
        EXPECT_EQ(p.word("r_jumpi"), 0x5A5A5A5A5A5A5A5A);
        EXPECT_EQ(p.word("std_sp"), 0x100000);
    }
}

// A disk for the test to serve as the host does: open after a while,
// then one byte per command.
struct FakeDisk {
    // The fields are the test's memory, the disk number, the disk's contents (whose size bounds
    // every position), and the number of serve calls left before the disk reports ready.
    GuestBuffer& m;
    int d;
    std::string bytes;
    int bursts_until_open = 3;

    void serve() {
        // For the first calls the command word stays as the test left it. Only then is ready
        // written, so the macros must wait for the disk to open before sending a command.
        if (bursts_until_open > 0) {
            if (--bursts_until_open == 0) m.set_word(disk_command_word(d), disk_command_ready);
            return;
        }
        std::int64_t command = m.word(disk_command_word(d));
        auto position = static_cast<std::uint64_t>(m.word(disk_position_word(d)));
        // The position is compared as unsigned, so a negative position such as -1 becomes 2^64 - 1
        // and lies outside every disk.
        bool inside = position < bytes.size();
        // A read or write command is answered with its byte, or -1 outside the disk, followed by
        // its done code. Any other value in the command word is left unanswered.
        if (command == disk_command_read) {
            m.set_word(disk_data_word(d), inside ? static_cast<std::uint8_t>(bytes[position]) : -1);
            m.set_word(disk_command_word(d), disk_command_read_done);
        } else if (command == disk_command_write) {
            // Only the low byte of the data word is written, so 0x1234 stores 0x34.
            auto byte = static_cast<std::uint8_t>(m.word(disk_data_word(d)));
            if (inside) bytes[position] = static_cast<char>(byte);
            m.set_word(disk_data_word(d), inside ? byte : -1);
            m.set_word(disk_command_word(d), disk_command_write_done);
        }
    }
};

TEST(StdMacros, DiskReadAndWriteFollowTheCommandProtocol) {
    StdProgram p("    disk_read 1, a, r_read\n    disk_write 1, b, c\n    move disk_data_word(1), r_written\n",
                 result_words({"r_read", "r_written"}));
    struct Case {
        std::int64_t read_at, write_at, byte;
        std::int64_t read, written;
        const char* after;
    };
    const Case cases[] = {
        {0, 1, 0x1234, 'A', 0x34, "A4C"},
        {2, 0, 'z', 'C', 'z', "zBC"},
        {3, 3, 'q', -1, -1, "ABC"},        // at the size: refused
        {-1, min64, 'q', -1, -1, "ABC"},   // negative positions are beyond every disk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // Clears every word from the data word through the command word. Memory survives between
        // runs, so this keeps the previous case's done code from looking like an answer before the
        // disk opens.
        for (std::uint64_t w = disk_data_word(1); w < disk_command_word(1) + 8; w += 8) p.memory.set_word(w, 0);
        FakeDisk disk{p.memory, 1, "ABC"};
        // The read and the write need no fixed number of bursts: the fake disk answers one command
        // per burst.
        p.run({{"a", c.read_at}, {"b", c.write_at}, {"c", c.byte}}, [&] { disk.serve(); });
        EXPECT_EQ(p.word("r_read"), c.read);
        EXPECT_EQ(p.word("r_written"), c.written);
        EXPECT_EQ(disk.bytes, c.after);
    }
}

// A word the host writes while a core waits on it must keep the host's
// value: no instruction of a wait may write the word it watches (a test by
// subtracting zero writes its word back, and can undo a key code or a
// disk's answer that arrived in between).
TEST(StdMacros, WaitsOnlyReadTheWordTheyWatch) {
    struct Case {
        const char* wait;
        std::int64_t before, after;
    };
    const Case cases[] = {{"wait_nonzero d", 0, 97}, {"wait_zero d", 5, 0}, {"wait_equal d, 3", 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        StdProgram p(std::string("start:\n    ") + c.wait + "\nend:\n");
        // Reads the b operand, bytes 8 to 15 of the 24-byte instruction at `at`, as a big-endian
        // address.
        auto operand_b = [&](std::uint64_t at) {
            std::uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = v << 8 | p.image().at(at + 8 + i);
            return v;
        };
        // The wait's instructions are checked statically: none between start and end may name d as
        // its b operand, the word a subleq writes.
        for (std::uint64_t at = p.at("start"); at < p.at("end"); at += 24)
            EXPECT_NE(operand_b(at), p.at("d")) << "the instruction at " << at;
        int bursts = 0;
        // The host changes d only at the 50th burst. Reaching done with at least 50 bursts shows
        // the wait held until then and saw the host's value.
        p.run({{"d", c.before}}, [&] {
            if (++bursts == 50) p.memory.set_word(p.at("d"), c.after);
        });
        EXPECT_GE(bursts, 50);
    }
}

TEST(StdMacros, DownloadPacketsCarryTheirChecksum) {
    StdProgram p("    download_send a, b\n    download_send c, d\n");
    const guest_addr x = download_packet_address;
    struct Case {
        std::int64_t offset, data;
    };
    const Case cases[] = {{16, 0x414243}, {0, 0}, {0xFFFFFFFFFF, 0xFFFFFF}, {0x123456789A, 0x00FF01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.data);
        // Every packet byte is filled with 0xEE, so a byte the macro fails to write would spoil
        // the checksum, a field or the payload.
        for (std::uint64_t at = x; at < x + packet_size; ++at) p.memory.bytes[at] = 0xEE;
        p.memory.set_word(packet_flag_word(x), 0);
        std::vector<std::uint8_t> taken;  // what the host saw of the first packet
        // A nonzero flag means a packet is posted. The host keeps a copy of only the first packet,
        // then clears the flag so the second send can proceed.
        p.run({{"a", c.offset}, {"b", c.data}, {"c", 5}, {"d", 0x616263}}, [&] {
            if (p.memory.word(packet_flag_word(x)) == 0) return;
            if (taken.empty()) taken.assign(p.memory.bytes + x, p.memory.bytes + x + packet_size);
            p.memory.set_word(packet_flag_word(x), 0);
        });
        ASSERT_EQ(taken.size(), packet_size);
        unsigned sum = 0;
        // Byte 8 holds the sum, modulo 256, of every byte after it.
        for (guest_addr i = 9; i < packet_size; ++i) sum += taken[i];
        EXPECT_EQ(taken[8], sum % 256);
        auto field = [&](int f) {
            // Field offsets are taken relative to a packet at address 0. Each field is three
            // big-endian bytes, and only field 3 is nonzero, holding 3.
            guest_addr at = packet_header_field(0, f);
            return taken[at] << 16 | taken[at + 1] << 8 | taken[at + 2];
        };
        EXPECT_EQ(field(1), 0);
        EXPECT_EQ(field(2), 0);
        EXPECT_EQ(field(3), 3);
        EXPECT_EQ(field(4), 0);
        std::uint64_t payload = 0;
        // The payload runs from byte 21 to the end. For offset 16 and data 0x414243 it is (16 <<
        // 24) + 0x414243, that is 0x10414243.
        for (guest_addr i = 21; i < packet_size; ++i) payload = payload << 8 | taken[i];
        EXPECT_EQ(payload, (bits(c.offset) << 24) + bits(c.data));
        EXPECT_NE(taken[0] | taken[7], 0);  // the flag word came last and is set
        // The second packet's payload, (5 << 24) + 0x616263, is still in the packet's memory after
        // the run.
        EXPECT_EQ(p.memory.word(packet_payload_word(x)), (5 << 24) + 0x616263);  // the second packet went too
    }
}

TEST(StdMacros, UploadReceiveTakesEachPacket) {
    StdProgram p("    upload_receive r_first\n    upload_receive r_second\n", result_words({"r_first", "r_second"}));
    const std::int64_t payloads[] = {0x0000000000414243, 0x0000000003444500};
    int sent = 0;
    p.memory.set_word(packet_flag_word(upload_packet_address), 0);
    // The host posts a payload and sets the flag whenever the flag is zero and fewer than two have
    // been sent. The final zero flag shows that the macro cleared it after taking the second
    // packet.
    p.run({}, [&] {
        if (sent < 2 && p.memory.word(packet_flag_word(upload_packet_address)) == 0) {
            p.memory.set_word(packet_payload_word(upload_packet_address), payloads[sent++]);
            p.memory.set_word(packet_flag_word(upload_packet_address), 1);
        }
    });
    EXPECT_EQ(p.word("r_first"), payloads[0]);
    EXPECT_EQ(p.word("r_second"), payloads[1]);
    EXPECT_EQ(p.memory.word(packet_flag_word(upload_packet_address)), 0);
}

TEST(StdMacros, CoresStartStopAndPowerOff) {
    // Starts core 3 at worker and asks core 4 to stop. It then waits for core 5, whose state the
    // host flips from run to stopped at the third burst.
    StdProgram starter(
        "    core_start 3, worker\n"
        "    core_stop 4\n"
        "    core_wait_stopped 5\n"
        "    jump done\n"
        "worker:\n    halt\n");
    starter.memory.set_word(core_state_word(5), core_state_run);
    int bursts = 0;
    starter.run({}, [&] {
        if (++bursts == 3) starter.memory.set_word(core_state_word(5), core_state_stopped);  // as its thread would
    });
    EXPECT_GE(bursts, 3);
    EXPECT_EQ(starter.memory.word(core_pc_word(3)), static_cast<std::int64_t>(starter.at("worker")));
    EXPECT_EQ(starter.memory.word(core_state_word(3)), core_state_run);
    EXPECT_EQ(starter.memory.word(core_state_word(4)), core_state_stop_request);

    // power_off never comes back, so it runs on its own.
    Assembly off = assemble_source(".include \"std.sq\"\n    power_off\nstd_data 0\n");
    ASSERT_TRUE(off.ok);
    GuestBuffer memory;
    std::memcpy(memory.bytes, off.image.data(), off.image.size());
    memory.set_word(core_state_word(0), core_state_run);
    // One burst from address 0 sets the power-off state. A second burst from the returned pc
    // returns the same pc.
    std::uint64_t pc = reference_burst<true>(memory.bytes, 0);
    EXPECT_EQ(memory.word(core_state_word(0)), core_state_power_off);
    EXPECT_EQ(reference_burst<true>(memory.bytes, pc), pc);  // and it stays where it halted
}

}  // namespace
