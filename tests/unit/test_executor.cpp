// The burst executors (the interpreter in both operand widths, engine64's
// translated code with a normal and a tiny cache) against the sequential
// reference, and the instruction's edge cases.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "core/executor.h"
#include "core/reference_executor.h"
#include "core/translator/translator.h"
#include "tests/support/guest_program.h"
#include "tests/support/guest_buffer.h"
#include "tests/support/loader_program.h"

namespace {

using Ref = GuestProgram::Ref;

enum class Executor { interpreter, translated, translated_small_cache };

template <bool Wide, Executor E>
struct Variant {
    static constexpr bool wide = Wide;
    static constexpr Executor executor = E;
};

// Room for the fixed routines and one group of blocks: translating a program
// of any size flushes the cache over and over (and the cache goes on
// translating). This variant also writes plain loads and byte swaps where
// the host has MOVBE.
constexpr std::size_t small_cache_bytes = 28 << 10;

template <class V>
class ExecutorTest : public ::testing::Test {
protected:
    static constexpr bool wide = V::wide;
    static constexpr bool translated = V::executor != Executor::interpreter;
    GuestBuffer fast, slow;
    TranslationCache cache{};

    void SetUp() override {
        if constexpr (translated) {
            ASSERT_TRUE(open_translation_cache(cache, V::executor == Executor::translated_small_cache
                                                          ? small_cache_bytes
                                                          : default_translation_cache_bytes));
            if (V::executor == Executor::translated_small_cache) {
                cache.byte_swapping_moves = false;
                cache.pauses = false;
            }
            restart_translation(cache);
        }
    }
    void TearDown() override {
        if constexpr (translated) close_translation_cache(cache);
    }
    std::uint64_t run_fast(std::uint64_t pc) {
        if constexpr (translated)
            return translated_burst(cache, fast.bytes, pc);
        else
            return run_burst_on<wide>(fast.bytes, static_cast<guest_pc<wide>>(pc));
    }

    // The test changed guest memory itself: the translator forgets the
    // code it saw (the machine's own cores never need this).
    void memory_replaced() {
        if constexpr (translated) restart_translation(cache);
    }
    void load(const GuestProgram& g) {
        g.load_into(fast.bytes);
        g.load_into(slow.bytes);
        memory_replaced();
    }
    // One burst of another core on each memory, from pc.
    void other_core_burst(std::uint64_t pc) {
        if constexpr (translated) {
            TranslationCache own{};
            ASSERT_TRUE(open_translation_cache(own, default_translation_cache_bytes));
            translated_burst(own, fast.bytes, pc);
            close_translation_cache(own);
        } else {
            run_burst_on<wide>(fast.bytes, static_cast<guest_pc<wide>>(pc));
        }
        reference_burst<wide>(slow.bytes, static_cast<guest_pc<wide>>(pc));
    }
    // One burst on both executors; they must agree on where they stop.
    std::uint64_t burst(std::uint64_t pc) {
        std::uint64_t a = run_fast(pc);
        std::uint64_t b = reference_burst<wide>(slow.bytes, static_cast<guest_pc<wide>>(pc));
        EXPECT_EQ(a, b);
        return a;
    }
    void expect_same_memory(std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t at = from; at < to; ++at)
            ASSERT_EQ(fast.bytes[at], slow.bytes[at]) << "byte " << std::hex << at;
    }
    // Words that both executors and the test agree on.
    std::int64_t word(std::uint64_t address) {
        EXPECT_EQ(fast.word(address), slow.word(address)) << std::hex << address;
        return fast.word(address);
    }
};

#if defined(__x86_64__)
using Variants = ::testing::Types<Variant<false, Executor::interpreter>, Variant<true, Executor::interpreter>,
                                  Variant<true, Executor::translated>,
                                  Variant<true, Executor::translated_small_cache>>;
#else
using Variants = ::testing::Types<Variant<false, Executor::interpreter>, Variant<true, Executor::interpreter>>;
#endif
class VariantNames {
public:
    template <class V>
    static std::string GetName(int) {
        const char* names[] = {"", "_translated", "_translated_small_cache"};
        return std::string(V::wide ? "wide" : "narrow") + names[static_cast<int>(V::executor)];
    }
};
TYPED_TEST_SUITE(ExecutorTest, Variants, VariantNames);

constexpr std::uint64_t marker_a = 0x8000;
constexpr std::uint64_t marker_b = 0x8008;

// Parks the rest of the burst in a loop that writes nothing.
void park(GuestProgram& g) { g.halt(); }

TYPED_TEST(ExecutorTest, ArithmeticAndBranchCases) {
    struct Case {
        const char* name;
        std::int64_t a, b;  // word(A), word(B)
        bool same_word;     // A and B name the same word
        std::int64_t result;
        bool branches;
    };
    const Case cases[] = {
        {"A = B zeroes the word and branches", 77, 77, true, 0, true},
        {"minimum minus one wraps to positive", 1, INT64_MIN, false, INT64_MAX, false},
        {"result 1 does not branch", 41, 42, false, 1, false},
        {"result 0 branches", 42, 42, false, 0, true},
        {"negative result branches", 43, 42, false, -1, true},
        {"zero minus minimum stays minimum and branches", INT64_MIN, 0, false, INT64_MIN, true},
    };
    for (const Case& c : cases) {
        GuestBuffer fresh_fast, fresh_slow;
        std::swap(this->fast.bytes, fresh_fast.bytes);
        std::swap(this->slow.bytes, fresh_slow.bytes);
        GuestProgram g;
        Ref a = g.label(), b = g.label(), taken = g.label();
        g.subleq(a, c.same_word ? a : b, taken);
        g.set(GuestProgram::at(marker_a), 1);  // fell through
        park(g);
        g.bind(taken);
        g.set(GuestProgram::at(marker_b), 1);  // branched
        park(g);
        g.bind(a);
        g.word(c.a);
        g.bind(b);
        g.word(c.b);
        g.finish();
        this->load(g);
        this->burst(0);
        EXPECT_EQ(this->word(g.address(c.same_word ? a : b)), c.result) << c.name;
        EXPECT_EQ(this->word(marker_b), c.branches ? 1 : 0) << c.name;
        EXPECT_EQ(this->word(marker_a), c.branches ? 0 : 1) << c.name;
        std::swap(this->fast.bytes, fresh_fast.bytes);
        std::swap(this->slow.bytes, fresh_slow.bytes);
    }
}

TYPED_TEST(ExecutorTest, AllZeroMemoryLoopsAtAddressZero) {
    EXPECT_EQ(this->burst(0), 0u);
    EXPECT_EQ(this->burst(0), 0u);
}

// An instruction that writes its own C and then branches goes to the old C
// in an early-target position (first of a narrow pass, any fused one) and to
// the new C elsewhere. Fillers that continue at P + 24 move it through the
// positions: narrow passes are early, late, late, late, fused; wide halves
// are late, fused.
TYPED_TEST(ExecutorTest, OwnTargetRewriteDependsOnPosition) {
    constexpr std::uint64_t old_target = 0x1000, new_target = 0x2000;
    for (int fillers = 0; fillers < 6; ++fillers) {
        GuestBuffer fresh_fast, fresh_slow;
        std::swap(this->fast.bytes, fresh_fast.bytes);
        std::swap(this->slow.bytes, fresh_slow.bytes);
        GuestProgram g;
        Ref z = g.constant(0);
        for (int i = 0; i < fillers; ++i) g.subleq(z, z);
        Ref self = g.bound();
        Ref delta = g.label();
        g.subleq(delta, GuestProgram::offset(self, 16), GuestProgram::at(old_target));
        g.org(old_target);
        g.set(GuestProgram::at(marker_a), 1);
        park(g);
        g.org(new_target);
        g.set(GuestProgram::at(marker_b), 1);
        park(g);
        g.org(0x3000);
        g.bind(delta);
        // New C = old C - delta = 2^63 + new_target: negative, so it branches,
        // and its address bits in both widths name new_target.
        g.word(static_cast<std::int64_t>(old_target - (0x8000000000000000ull + new_target)));
        g.finish();
        this->load(g);
        this->burst(0);
        bool early = TypeParam::wide ? fillers % 2 == 1 : fillers == 0 || fillers == 4 || fillers == 5;
        EXPECT_EQ(this->word(marker_a), early ? 1 : 0) << fillers;
        EXPECT_EQ(this->word(marker_b), early ? 0 : 1) << fillers;
        std::swap(this->fast.bytes, fresh_fast.bytes);
        std::swap(this->slow.bytes, fresh_slow.bytes);
    }
}

// Indirect addressing: each instruction rewrites the A operand of the next
// one. Every position of a pass (including the would-be fused one, which
// the guard must refuse) must see the rewritten operand.
TYPED_TEST(ExecutorTest, RewrittenOperandIsSeenByTheNextInstruction) {
    GuestProgram g;
    Ref minus8 = g.constant(-8);
    Ref sum = g.label();
    Ref data = g.label();
    // Pairs: (advance next A by 8) then (sum -= word(next A)); eight pairs cover
    // every position of a narrow pass and both halves of a wide one.
    for (int i = 0; i < 8; ++i) {
        Ref next = g.label();
        g.subleq(minus8, GuestProgram::offset(next, 0));  // next's A += 8
        g.bind(next);
        g.subleq(data, sum);
    }
    park(g);
    g.bind(data);
    for (int i = 0; i < 16; ++i) g.word(-(std::int64_t{1} << i));
    g.bind(sum);
    g.word(0);
    g.finish();
    this->load(g);
    this->burst(0);
    // Each adder read data word 1 instead of word 0: sum = 8 * 2.
    EXPECT_EQ(this->word(g.address(sum)), 16);
}

TYPED_TEST(ExecutorTest, TargetEqualToNextAddressActsLikeFallThrough) {
    GuestProgram g;
    Ref z = g.constant(0);
    Ref count = g.label();
    Ref top = g.bound();
    for (int i = 0; i < 5; ++i) g.subleq(z, z);  // r = 0, C = P + 24
    g.subleq(GuestProgram::at(0x9000), count);    // count -= 0: branches to the next anyway
    g.subleq(g.constant(-1), count);
    g.jump(top);
    g.bind(count);
    g.word(0);
    g.finish();
    this->load(g);
    std::uint64_t pc = 0;
    for (int i = 0; i < 3; ++i) pc = this->burst(pc);
    this->expect_same_memory(0, 0x200);
    EXPECT_GT(this->word(g.address(count)), 100);
}

// Operand words with garbage above the address bits. Narrow: the high half is
// ignored and the PC stays 32 bits wide. Wide: the address is reduced modulo
// the guest memory size when used, while the PC keeps all 64 bits. The count
// also shows the pass lengths when every instruction branches away: four
// instructions a narrow pass, two a wide one.
TYPED_TEST(ExecutorTest, HighOperandBitsAndPcWidth) {
    const std::uint64_t garbage = std::uint64_t{0x5A5A5A5A} << 32;
    GuestProgram g;
    g.raw_word(0, 0x100 | garbage);   // A: the word holding 1
    g.raw_word(8, 0x108 | garbage);   // B: the counter
    g.raw_word(16, 0 | garbage);      // C: back to this instruction
    g.raw_word(0x100, 1);
    this->load(g);
    std::uint64_t pc = this->burst(0);
    if (TypeParam::wide) {
        EXPECT_EQ(pc, garbage);
        EXPECT_EQ(this->word(0x108), -1024);
    } else {
        EXPECT_EQ(pc, 0u);
        EXPECT_EQ(this->word(0x108), -2048);
    }
}

// Program counters and operands at the very end of guest memory (and beyond
// it) stay inside the block: addresses are reduced, and a word that starts in
// the last bytes runs into the slack area. Both executors agree.
TYPED_TEST(ExecutorTest, AddressesAtTheEndOfMemoryStayInside) {
    std::uint64_t last = guest_memory_size - 1;
    for (std::uint64_t start : {last, last - 7, last - 23, last - 30, std::uint64_t{guest_memory_size} + 8,
                                std::uint64_t{0xFFFFFFF0}, ~std::uint64_t{15}}) {
        for (std::uint64_t at = guest_memory_size - 64; at < guest_memory_size; at += 8) {
            this->fast.set_word(at, static_cast<std::int64_t>(last - (at & 31)));
            this->slow.set_word(at, static_cast<std::int64_t>(last - (at & 31)));
        }
        this->memory_replaced();
        std::uint64_t pc = start;
        for (int i = 0; i < 3; ++i) pc = this->burst(pc);
        this->expect_same_memory(guest_memory_size - 64, std::uint64_t{guest_memory_size} + 32);
        this->expect_same_memory(0, 64);
    }
}

// Random self-modifying programs: operands point into the code (its own C,
// the next instruction's A and B), carry garbage in their high halves, and
// data words straddle word boundaries.
TYPED_TEST(ExecutorTest, MatchesReferenceOnRandomSelfModifyingPrograms) {
    std::mt19937_64 rng(20261215);
    constexpr std::uint64_t code_size = 64 * 24;
    constexpr std::uint64_t window = 4096;
    const int programs = 120;
    for (int n = 0; n < programs; ++n) {
        GuestBuffer f, s;
        std::swap(this->fast.bytes, f.bytes);
        std::swap(this->slow.bytes, s.bytes);
        auto pick = [&](std::uint64_t p) -> std::uint64_t {
            switch (rng() % 8) {
                case 0: return p + 8 * (rng() % 6);                 // own and next operands
                case 1: return p + 16;                              // own C
                case 2: return (rng() % 64) * 24 + 8 * (rng() % 3);  // any operand
                case 3: return code_size + rng() % (window - code_size - 8);  // unaligned data
                default: return code_size + 8 * (rng() % 32);       // aligned data
            }
        };
        auto noise = [&]() -> std::uint64_t { return (rng() % 4 == 0) ? (rng() & ~std::uint64_t{0x1FFFFFFF}) : 0; };
        for (std::uint64_t p = 0; p < code_size; p += 24) {
            this->fast.set_word(p, static_cast<std::int64_t>(pick(p) | noise()));
            this->fast.set_word(p + 8, static_cast<std::int64_t>(pick(p) | noise()));
            std::uint64_t c = (rng() % 3 == 0) ? p + 24 : (rng() % 64) * 24;
            this->fast.set_word(p + 16, static_cast<std::int64_t>(c | noise()));
        }
        for (std::uint64_t d = code_size; d < window; d += 8)
            this->fast.set_word(d, static_cast<std::int64_t>(rng() % 64) - 20);
        std::memcpy(this->slow.bytes, this->fast.bytes, window);
        this->memory_replaced();
        std::uint64_t pc = 0;
        for (int b = 0; b < 4 && !this->HasFailure(); ++b) pc = this->burst(pc);
        this->expect_same_memory(0, window);
        this->expect_same_memory(guest_memory_size - 4096, std::uint64_t{guest_memory_size} + 64);
        std::swap(this->fast.bytes, f.bytes);
        std::swap(this->slow.bytes, s.bytes);
        if (this->HasFailure()) {
            ADD_FAILURE() << "program " << n;
            break;
        }
    }
    if (this->translated) {
        EXPECT_GT(this->cache.translations, 0u);
    }
    if (TypeParam::executor == Executor::translated_small_cache) {
        EXPECT_GT(this->cache.flushes, 0u);
    }
}

// Random programs loaded over each other: a loader copies three random
// images in turn over one region and runs each a few times. The images
// rewrite their own operands and branch forward (so they mostly return to
// the loader), and the loader rewrites code that ran.
TYPED_TEST(ExecutorTest, MatchesReferenceOnLoadersOfRandomPrograms) {
    if constexpr (!TypeParam::wide) return;  // the loader's jumps are wide addresses
    std::mt19937_64 rng(20261216);
    constexpr std::int64_t instructions = 40, words = instructions * 3, data = 0x3000, zero = data + 0x400;
    constexpr std::int64_t region = LoaderLayout::region;
    for (int n = 0; n < 12 && !this->HasFailure(); ++n) {
        GuestProgram g = loader_program(words, 3, 3);
        for (int k = 0; k < 3; ++k) {
            GuestProgram image;
            image.org(region);
            auto pick = [&](std::int64_t i) -> std::int64_t {
                switch (rng() % 6) {
                    case 0: return region + 24 * i + 8 * static_cast<std::int64_t>(rng() % 6);  // own and next
                    case 1: return region + 8 * static_cast<std::int64_t>(rng() % words);      // any operand
                    case 2: return data + 1 + static_cast<std::int64_t>(rng() % 200);          // unaligned data
                    default: return data + 8 * static_cast<std::int64_t>(rng() % 32);          // aligned data
                }
            };
            for (std::int64_t i = 0; i < instructions - 1; ++i) {
                std::int64_t target = region + 24 * (i + 1 + static_cast<std::int64_t>(rng() % 4));
                if (target >= region + words * 8) target = region + 24 * (instructions - 1);
                image.subleq(GuestProgram::at(pick(i)), GuestProgram::at(pick(i)), GuestProgram::at(target));
            }
            image.subleq(GuestProgram::at(zero), GuestProgram::at(zero), GuestProgram::at(LoaderLayout::loader_return));
            place_image(g, image, words, k);
        }
        g.org(data);
        for (int i = 0; i < 64; ++i) g.word(static_cast<std::int64_t>(rng() % 64) - 20);
        g.finish();
        GuestBuffer f, s;
        std::swap(this->fast.bytes, f.bytes);
        std::swap(this->slow.bytes, s.bytes);
        this->load(g);
        std::uint64_t pc = 0;
        for (int b = 0; b < 60 && !this->HasFailure(); ++b) pc = this->burst(pc);
        this->expect_same_memory(0, data + 0x1000);
        this->expect_same_memory(region, region + words * 8);
        std::swap(this->fast.bytes, f.bytes);
        std::swap(this->slow.bytes, s.bytes);
        if (this->HasFailure()) ADD_FAILURE() << "loader " << n;
    }
    if (this->translated) {
        EXPECT_GT(this->cache.translations, 0u);
        EXPECT_GT(this->cache.invalidations, 0u) << "no load over translated code";
    }
}

// Between two bursts another core rewrites a running loop: its B operand
// and its C (a branch target already seen by the translator). The next burst
// follows the new code.
TYPED_TEST(ExecutorTest, CodeRewrittenBetweenBurstsByAnotherCore) {
    constexpr std::int64_t x = 0x1000, y = 0x1008, second = 48, writer = 0x4000;
    GuestProgram g;
    Ref add = g.bound();  // at 0
    g.subleq(g.constant(-1), GuestProgram::at(x));
    g.jump(GuestProgram::at(0));
    g.subleq(g.constant(-2), GuestProgram::at(y));  // at `second`
    g.jump(GuestProgram::at(second));
    // The other core's program: one store per operand, then it parks.
    g.org(writer);
    g.subleq(g.constant(x - y), GuestProgram::offset(add, 8));
    g.subleq(g.constant(0 - second), GuestProgram::offset(add, 24 + 16));
    park(g);
    g.finish();
    this->load(g);
    std::uint64_t pc = this->burst(0);
    std::thread other([&] { this->other_core_burst(writer); });
    other.join();
    std::int64_t x_before = this->word(x);
    for (int i = 0; i < 3; ++i) pc = this->burst(pc);
    this->expect_same_memory(0, y + 8);
    EXPECT_GT(x_before, 0);
    EXPECT_EQ(this->word(x), x_before);
    EXPECT_GT(this->word(y), 0);
}

// Code in the device register pages, which device threads write without
// any check: a write there between two bursts is followed at once.
TYPED_TEST(ExecutorTest, CodeInTheDeviceRegisterPagesIsNeverAssumedToStay) {
    constexpr std::int64_t code = device_register_area_start + 0x100, x = 0x1000, y = 0x1008;
    GuestProgram g;
    g.org(code);
    g.subleq(g.constant(-1), GuestProgram::at(x));
    g.jump(GuestProgram::at(code));
    g.finish();
    this->load(g);
    std::uint64_t pc = code;
    for (int i = 0; i < 3; ++i) pc = this->burst(pc);
    for (GuestBuffer* b : {&this->fast, &this->slow}) b->set_word(code + 8, y);
    std::int64_t x_before = this->word(x);
    pc = this->burst(pc);
    EXPECT_EQ(this->word(x), x_before);
    EXPECT_GT(this->word(y), 0);
}

#if defined(__x86_64__)
// A cache that cannot be had (here: one without room for code) leaves every
// burst to the interpreter, with the same results.
TEST(TranslatedExecutor, UnavailableCacheInterprets) {
    TranslationCache cache{};
    EXPECT_FALSE(open_translation_cache(cache, 0));
    EXPECT_TRUE(cache.unavailable);
    GuestBuffer fast, slow;
    std::mt19937_64 rng(7);
    for (std::uint64_t at = 0; at < 24 * 32; at += 8) {
        std::int64_t v = static_cast<std::int64_t>(rng() % (24 * 40));
        fast.set_word(at, v);
        slow.set_word(at, v);
    }
    std::uint64_t pc = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t expected = reference_burst<true>(slow.bytes, pc);
        pc = translated_burst(cache, fast.bytes, pc);
        ASSERT_EQ(pc, expected);
    }
    EXPECT_EQ(std::memcmp(fast.bytes, slow.bytes, 4096), 0);
    EXPECT_EQ(cache.translations, 0u);
}

// Two cores run translated bursts on the same guest memory, each with its
// own cache, while a third core rewrites the B operand of the loop they run.
// Every burst that starts after the rewrite uses the new operand.
TEST(TranslatedExecutor, CoresPickUpCodeRewrittenWhileTheyRun) {
    constexpr std::int64_t x = 0x1000, y = 0x1008, writer = 0x4000;
    GuestBuffer memory;
    GuestProgram g;
    Ref top = g.bound();
    g.subleq(g.constant(-1), GuestProgram::at(x));
    g.jump(top);
    g.org(writer);
    g.subleq(g.constant(x - y), GuestProgram::offset(top, 8));
    park(g);
    g.finish();
    g.load_into(memory.bytes);
    TranslationCache none{};
    restart_translation(none);

    constexpr int cores = 2;
    std::atomic<int> bursts[cores] = {0, 0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < cores; ++k) {
        threads.emplace_back([&, k] {
            TranslationCache cache{};
            ASSERT_TRUE(open_translation_cache(cache, default_translation_cache_bytes));
            std::uint64_t pc = 0;
            while (!stop.load()) {
                pc = translated_burst(cache, memory.bytes, pc);
                bursts[k].fetch_add(1);
            }
            close_translation_cache(cache);
        });
    }
    auto wait_for_bursts = [&](int n) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int k = 0; k < cores; ++k)
            while (bursts[k].load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        for (int k = 0; k < cores; ++k) EXPECT_GE(bursts[k].load(), n);
    };
    wait_for_bursts(2);
    std::thread third([&] {
        TranslationCache cache{};
        ASSERT_TRUE(open_translation_cache(cache, default_translation_cache_bytes));
        translated_burst(cache, memory.bytes, writer);
        close_translation_cache(cache);
    });
    third.join();
    int after = std::max(bursts[0].load(), bursts[1].load()) + 2;
    wait_for_bursts(after);
    auto read = [&](std::int64_t at) {
        return static_cast<std::int64_t>(__builtin_bswap64(
            __atomic_load_n(reinterpret_cast<std::uint64_t*>(memory.bytes + at), __ATOMIC_ACQUIRE)));
    };
    std::int64_t x_settled = read(x);
    wait_for_bursts(after + 2);
    stop.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(read(x), x_settled);
    EXPECT_GT(read(y), 0);
}

// A loop that advances its own pointers on every pass: the rewritten words
// are read at run time (seen changing before translation, or dropped from
// their blocks a bounded number of times), so the loop stops being
// translated anew.
TEST(TranslatedExecutor, OperandsRewrittenEveryPassStopBeingBaked) {
    GuestBuffer fast, slow;
    GuestProgram g;
    Ref t = g.label();
    Ref read_src = g.label(), write_dst = g.label();
    Ref minus8 = g.constant(-8);
    Ref top = g.bound();
    g.bind(read_src);
    g.subleq(GuestProgram::at(0x100000), t);
    g.bind(write_dst);
    g.subleq(t, GuestProgram::at(0x200000));
    g.clear(t);
    g.subleq(minus8, GuestProgram::offset(read_src, 0));
    g.subleq(minus8, GuestProgram::offset(write_dst, 8));
    g.jump(top);
    g.bind(t);
    g.word(0);
    g.finish();
    g.load_into(fast.bytes);
    g.load_into(slow.bytes);
    TranslationCache cache{};
    ASSERT_TRUE(open_translation_cache(cache, default_translation_cache_bytes));
    restart_translation(cache);
    std::uint64_t pc = 0;
    std::uint64_t settled = 0;
    for (int burst = 0; burst < 200; ++burst) {
        std::uint64_t expected = reference_burst<true>(slow.bytes, pc);
        pc = translated_burst(cache, fast.bytes, pc);
        ASSERT_EQ(pc, expected);
        if (burst == 20) settled = cache.translations;
    }
    EXPECT_EQ(std::memcmp(fast.bytes, slow.bytes, 0x300000), 0);
    EXPECT_LT(cache.invalidations, 20u);
    EXPECT_EQ(cache.translations, settled);
    close_translation_cache(cache);
}
// A loader copies the same program over the same region again and again: the
// first reloads drop the blocks that baked its words, then those words are
// read at run time and reloading drops nothing more.
TEST(TranslatedExecutor, CodeLoadedOverAndOverStopsBeingBaked) {
    constexpr std::int64_t words = 300, counter = 0x3000;
    GuestProgram g = loader_program(words, 1, 6);
    GuestProgram image;
    image.org(LoaderLayout::region);
    for (std::int64_t i = 0; i < words / 3 - 1; ++i) image.subleq(image.constant(1), GuestProgram::at(counter));
    image.jump(GuestProgram::at(LoaderLayout::loader_return));
    image.finish();
    place_image(g, image, words, 0);
    g.finish();
    GuestBuffer fast, slow;
    g.load_into(fast.bytes);
    g.load_into(slow.bytes);
    TranslationCache cache{};
    ASSERT_TRUE(open_translation_cache(cache, default_translation_cache_bytes));
    restart_translation(cache);
    std::uint64_t pc = 0, settled = 0;
    for (int burst = 0; burst < 600; ++burst) {
        std::uint64_t expected = reference_burst<true>(slow.bytes, pc);
        pc = translated_burst(cache, fast.bytes, pc);
        ASSERT_EQ(pc, expected) << "burst " << burst;
        if (burst == 300) settled = cache.invalidations;
    }
    EXPECT_EQ(std::memcmp(fast.bytes, slow.bytes, LoaderLayout::images + words * 8), 0);
    EXPECT_GT(settled, 0u);
    EXPECT_EQ(cache.invalidations, settled);
    close_translation_cache(cache);
}

// Two guest cores on threads, each with a cache of its own. Core 1 runs a
// loop with an instruction I that subtracts the word its A operand names
// from an accumulator; I's block bakes that operand. While the loop runs,
// core 0 acts once and then sets a flag, and the loop's own figures tell
// afterwards whether any run of I used an operand that core 1 should have
// seen replaced. Each case forces an interleaving that earlier forms of the
// translator got wrong in most runs, and runs afresh many times.
struct CrossCoreRun {
    std::int64_t runs;     // iterations of the loop
    std::int64_t acc;      // the accumulator, from 0
    std::int64_t seen;     // iterations that began with the flag seen set
    std::int64_t operand;  // I's A operand at the end
};

constexpr std::int64_t cross_table = 0x100000, cross_table_words = 32768;  // word k holds k + 1
constexpr std::int64_t cross_acc = 0x3800, cross_count = 0x3808, cross_seen = 0x3810, cross_flag = 0x3818,
                       cross_finished = 0x3820, cross_dummy = 0x3828, cross_pointer = 0x3830,
                       cross_scratch = 0x3840, cross_core0 = 0x8000;
constexpr std::int64_t cross_runs_after_flag = 20000;

std::int64_t shared_word(const GuestBuffer& m, std::int64_t at) {
    return static_cast<std::int64_t>(
        __builtin_bswap64(__atomic_load_n(reinterpret_cast<const std::uint64_t*>(m.bytes + at), __ATOMIC_ACQUIRE)));
}

// Core 1 runs `g` from 0 until its loop ends; core 0 runs its program at
// cross_core0 once core 1's loop is well under way.
CrossCoreRun run_cross_cores(const GuestProgram& g, std::int64_t insn) {
    GuestBuffer memory;
    g.load_into(memory.bytes);
    for (std::int64_t k = 0; k < cross_table_words; ++k) memory.set_word(cross_table + 8 * k, k + 1);
    TranslationCache none{};
    restart_translation(none);
    std::thread core1([&] {
        TranslationCache cache{};
        ASSERT_TRUE(open_translation_cache(cache, default_translation_cache_bytes));
        std::uint64_t pc = 0;
        while (shared_word(memory, cross_finished) == 0) pc = translated_burst(cache, memory.bytes, pc);
        close_translation_cache(cache);
    });
    while (-shared_word(memory, cross_count) < 20000) std::this_thread::yield();
    TranslationCache cache{};
    EXPECT_TRUE(open_translation_cache(cache, default_translation_cache_bytes));
    translated_burst(cache, memory.bytes, cross_core0);
    close_translation_cache(cache);
    core1.join();
    return {-shared_word(memory, cross_count), shared_word(memory, cross_acc), shared_word(memory, cross_seen),
            shared_word(memory, insn)};
}

// The loop's first instruction (seen += 1 once the flag is -1) and its end:
// it counts its runs down from 0 and stops after as many runs with the flag
// seen; then the data.
void start_cross_loop(GuestProgram& g) { g.subleq(GuestProgram::at(cross_flag), GuestProgram::at(cross_seen)); }
void finish_cross_program(GuestProgram& g, Ref top, std::int64_t pointer) {
    Ref done = g.label();
    g.subleq(g.constant(1), GuestProgram::at(cross_count));
    g.clear(GuestProgram::at(cross_scratch));
    g.subleq(GuestProgram::at(cross_seen), GuestProgram::at(cross_scratch));
    g.subleq(g.constant(-cross_runs_after_flag), GuestProgram::at(cross_scratch), done);
    g.jump(top);
    g.bind(done);
    g.subleq(g.constant(-1), GuestProgram::at(cross_finished));
    park(g);
    g.org(cross_pointer);
    g.word(pointer);
    g.org(0x4000);  // the constants
    g.finish();
}

// Message passing: core 0 points I at the table's second word, then sets
// the flag. Every run of I that began with the flag seen must use the new
// operand, as the interpreter does.
TEST(TranslatedCrossCore, OperandRewrittenByAnotherCoreBeforeAFlag) {
    GuestProgram g;
    Ref top = g.bound();
    start_cross_loop(g);
    Ref insn = g.bound();
    g.subleq(GuestProgram::at(cross_table), GuestProgram::at(cross_acc));
    Ref rest = g.label();
    g.jump(rest);
    g.org(cross_core0);
    g.subleq(g.constant(-8), GuestProgram::offset(insn, 0));
    g.subleq(g.constant(1), GuestProgram::at(cross_flag));
    park(g);
    g.org(0x1000);
    g.bind(rest);
    finish_cross_program(g, top, 0);
    int wrong = 0;
    for (int trial = 0; trial < 30; ++trial) {
        CrossCoreRun r = run_cross_cores(g, 0x18);
        ASSERT_EQ(r.operand, cross_table + 8);
        ASSERT_EQ(r.seen, cross_runs_after_flag);
        const std::int64_t new_runs = -r.acc - r.runs;  // I subtracted 1 before the rewrite, 2 after
        if (new_runs < r.seen) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "runs in which I used the old operand after the flag";
}

// A core's own store: core 1 stores through a pointer that it reads each
// iteration from a data word, into a scratch word at first. Core 0 stores
// I's operand again unchanged (a store into code that core 1 baked), points
// core 1's store at I's operand and sets the flag. From then on every
// iteration moves I to the next table word, and I must use it at once.
// Core 1 reaches I through translated code only.
TEST(TranslatedCrossCore, OwnStoreAfterAnotherCoresStoreIntoTheSameWord) {
    constexpr std::int64_t insn_at = 0x90;
    GuestProgram g;
    Ref store = g.label();
    Ref top = g.bound();
    start_cross_loop(g);
    g.clear(GuestProgram::offset(store, 8));
    g.subleq(GuestProgram::at(cross_pointer), GuestProgram::offset(store, 8));  // store's B = -pointer
    g.bind(store);
    g.subleq(g.constant(-8), GuestProgram::at(cross_dummy));  // word(B) += 8
    // Two more instructions: I starts a half pass of its own, whose block
    // the store's block jumps to.
    g.clear(GuestProgram::at(cross_scratch));
    g.clear(GuestProgram::at(cross_scratch));
    Ref insn = g.bound();
    g.subleq(GuestProgram::at(cross_table), GuestProgram::at(cross_acc));
    Ref rest = g.label();
    g.jump(rest);
    g.org(cross_core0);
    g.subleq(GuestProgram::at(cross_seen), GuestProgram::offset(insn, 0));  // the same value again (seen is 0)
    g.subleq(g.constant(insn_at - cross_dummy), GuestProgram::at(cross_pointer));
    g.subleq(g.constant(1), GuestProgram::at(cross_flag));
    park(g);
    g.org(0x1000);
    g.bind(rest);
    finish_cross_program(g, top, -cross_dummy);
    ASSERT_EQ(g.address(insn), static_cast<std::uint64_t>(insn_at));
    int wrong = 0;
    for (int trial = 0; trial < 30; ++trial) {
        CrossCoreRun r = run_cross_cores(g, insn_at);
        // The runs after the switch used table words 1..s, the others word 0.
        const std::int64_t s = (r.operand - cross_table) / 8;
        ASSERT_GE(s, cross_runs_after_flag);
        ASSERT_LT(s, cross_table_words);
        if (-r.acc != (r.runs - s) + s * (s + 3) / 2) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "runs in which I missed core 1's own store";
}
#endif

}  // namespace
