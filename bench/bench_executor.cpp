// Executor speed: instructions and passes per second of the interpreter
// (run_burst_on, both operand widths), of engine64's translated executor
// (wide only) and of the sequential reference, on four guest workloads, all
// measured in the same run. Not a test: it prints figures and ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <atomic>
#include <thread>

#include "core/executor.h"
#include "core/reference_executor.h"
#include "core/translator/translator.h"
#include "tests/support/guest_program.h"
#include "tests/support/guest_buffer.h"
#include "tests/support/loader_program.h"

namespace {

using Ref = GuestProgram::Ref;

// counter -= 1 until it reaches 0, then reload it: almost every instruction
// falls through, the loop closes with a taken jump.
GuestProgram countdown() {
    GuestProgram g;
    Ref count = g.label(), reload = g.label();
    Ref top = g.bound();
    g.subleq(g.constant(1), count, reload);
    g.jump(top);
    g.bind(reload);
    g.set(count, 1000000);
    g.jump(top);
    g.bind(count);
    g.word(1000000);
    g.finish();
    return g;
}

// Copies 4096 words from 0x100000 to 0x200000 through instructions whose
// operands are advanced by the program itself.
GuestProgram pointer_copy() {
    GuestProgram g;
    constexpr std::int64_t source = 0x100000, target = 0x200000, words = 4096;
    Ref t = g.label(), count = g.label();
    Ref clear_dst = g.label(), read_src = g.label(), write_dst = g.label(), reload = g.label();
    Ref top = g.bound();
    g.bind(clear_dst);
    g.subleq(GuestProgram::at(target), GuestProgram::at(target));   // dst = 0
    g.bind(read_src);
    g.subleq(GuestProgram::at(source), t);                          // t = -src
    g.bind(write_dst);
    g.subleq(t, GuestProgram::at(target));                          // dst = src
    g.clear(t);
    Ref minus8 = g.constant(-8);
    g.subleq(minus8, GuestProgram::offset(clear_dst, 0));
    g.subleq(minus8, GuestProgram::offset(clear_dst, 8));
    g.subleq(minus8, GuestProgram::offset(read_src, 0));
    g.subleq(minus8, GuestProgram::offset(write_dst, 8));
    g.subleq(g.constant(1), count, reload);
    g.jump(top);
    g.bind(reload);
    g.set(GuestProgram::offset(clear_dst, 0), target);
    g.set(GuestProgram::offset(clear_dst, 8), target);
    g.set(GuestProgram::offset(read_src, 0), source);
    g.set(GuestProgram::offset(write_dst, 8), target);
    g.set(count, words);
    g.jump(top);
    g.bind(t);
    g.word(0);
    g.bind(count);
    g.word(words);
    g.org(source);
    for (std::int64_t i = 0; i < words; ++i) g.word(i * 0x0101010101LL);
    g.finish();
    return g;
}

// An accumulator stepped by an odd amount and folded back whenever it passes
// zero: branches go both ways in a long irregular pattern.
GuestProgram mixed_branches() {
    GuestProgram g;
    Ref acc = g.label(), hits = g.label(), misses = g.label(), t = g.label();
    Ref top = g.bound();
    Ref folded = g.label();
    g.subleq(g.constant(7919), acc, folded);      // acc -= 7919
    g.subleq(g.constant(-1), misses);
    g.subleq(t, t, top);
    g.bind(folded);
    g.subleq(g.constant(-100003), acc);           // acc += 100003
    g.subleq(g.constant(1), hits, top);           // hits -= 1; taken while negative
    g.jump(top);
    g.bind(acc);
    g.word(50000);
    g.bind(hits);
    g.word(0);
    g.bind(misses);
    g.word(0);
    g.bind(t);
    g.word(0);
    g.finish();
    return g;
}

// Compiled-style code: a function called from two places returns through a
// jump whose target the caller rewrites; it loads a table entry and stores
// it elsewhere through operands the caller advances (a table walk).
GuestProgram calls_and_tables() {
    GuestProgram g;
    constexpr std::int64_t table = 0x100000, out = 0x200000, entries = 512;
    constexpr std::int64_t return1 = 0x400, return2 = 0x800, function = 0x1000;
    Ref t = g.label(), count = g.label(), load = g.label(), clear_out = g.label(), store = g.label(),
        ret = g.label();
    Ref minus8 = g.constant(-8);
    Ref ret_target = GuestProgram::offset(ret, 16);
    auto advance = [&] {
        g.subleq(minus8, GuestProgram::offset(load, 0));
        g.subleq(minus8, GuestProgram::offset(clear_out, 0));
        g.subleq(minus8, GuestProgram::offset(clear_out, 8));
        g.subleq(minus8, GuestProgram::offset(store, 8));
    };
    Ref top = g.bound();
    g.set(ret_target, return1);
    g.jump(GuestProgram::at(function));
    g.org(return1);
    advance();
    g.set(ret_target, return2);
    g.jump(GuestProgram::at(function));
    g.org(return2);
    advance();
    Ref reload = g.label();
    g.subleq(g.constant(1), count, reload);
    g.jump(top);
    g.bind(reload);
    g.set(GuestProgram::offset(load, 0), table);
    g.set(GuestProgram::offset(clear_out, 0), out);
    g.set(GuestProgram::offset(clear_out, 8), out);
    g.set(GuestProgram::offset(store, 8), out);
    g.set(count, entries / 2);
    g.jump(top);

    g.org(function);
    g.clear(t);
    g.bind(load);
    g.subleq(GuestProgram::at(table), t);                        // t = -table[i]
    g.bind(clear_out);
    g.subleq(GuestProgram::at(out), GuestProgram::at(out));      // out[i] = 0
    g.bind(store);
    g.subleq(t, GuestProgram::at(out));                          // out[i] = table[i]
    g.bind(ret);
    g.jump(GuestProgram::at(return1));
    g.bind(t);
    g.word(0);
    g.bind(count);
    g.word(entries / 2);
    g.org(table);
    for (std::int64_t i = 0; i < entries; ++i) g.word(i * 977 - 1000);
    g.finish();
    return g;
}


// Fixed data words of the loaded programs and the straight loops.
constexpr std::int64_t counter_word = 0x3000, one_word = 0x3008, zero_word = 0x3010;

// A loader that copies a program of `words` words over the same region and
// runs it six times, over and over. The program counts a word down and
// returns.
GuestProgram loader(std::int64_t words) {
    GuestProgram g = loader_program(words, 1, 6);
    g.org(one_word);
    g.word(1);
    g.word(0);
    GuestProgram p;
    p.org(LoaderLayout::region);
    for (std::int64_t i = 0; i < words / 3 - 1; ++i) p.subleq(GuestProgram::at(one_word), GuestProgram::at(counter_word));
    p.subleq(GuestProgram::at(zero_word), GuestProgram::at(zero_word), GuestProgram::at(LoaderLayout::loader_return));
    p.finish();
    place_image(g, p, words, 0);
    g.finish();
    return g;
}

// One loop of `length` instructions without a branch inside, each counting
// down one of 16 words in turn.
GuestProgram straight_loop(std::int64_t length) {
    GuestProgram g;
    g.org(one_word);
    g.word(1);
    g.word(0);
    g.org(0x4000);
    Ref top = g.bound();
    for (std::int64_t i = 0; i < length - 1; ++i)
        g.subleq(GuestProgram::at(one_word), GuestProgram::at(0x3100 + 8 * (i % 16)));
    g.subleq(GuestProgram::at(zero_word), GuestProgram::at(zero_word), top);
    g.org(0);
    g.jump(top);
    g.finish();
    return g;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The machine is shared: the executors take turns in short rounds, and each
// figure is the median over the rounds.
constexpr int rounds = 15;
constexpr double round_seconds = 0.05;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Bursts per second of `run` from pc over one round.
template <class Run>
double time_round(Run run, std::uint64_t& pc) {
    auto start = std::chrono::steady_clock::now();
    std::uint64_t bursts = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 16; ++i) pc = run(pc);
        bursts += 16;
        seconds = seconds_since(start);
    } while (seconds < round_seconds);
    return static_cast<double>(bursts) / seconds;
}

// The bytes that the executors' results are compared over.
std::size_t compared_bytes(const GuestProgram& program) {
    return std::max<std::size_t>(0x300000, program.bytes.rbegin()->first + 1);
}

template <bool Wide>
void measure(const char* name, const GuestProgram& program) {
    GuestBuffer interpreted, translated, slow;
    program.load_into(interpreted.bytes);
    program.load_into(translated.bytes);
    program.load_into(slow.bytes);

    // The reference counts the instructions of its bursts; the other
    // executors run the same instruction stream, so the count per burst
    // carries over.
    constexpr int reference_bursts = 2000;
    std::uint64_t executed = 0;
    guest_pc<Wide> pc = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reference_bursts; ++i) pc = reference_burst<Wide>(slow.bytes, pc, &executed);
    double reference_ips = static_cast<double>(executed) / seconds_since(start);
    double per_burst = static_cast<double>(executed) / reference_bursts;

    auto interpret = [&](std::uint64_t at) {
        return static_cast<std::uint64_t>(run_burst_on<Wide>(interpreted.bytes, static_cast<guest_pc<Wide>>(at)));
    };
    // A fresh cache, and nothing remembered of the previous workloads' code.
    TranslationCache cache{};
    open_translation_cache(cache, default_translation_cache_bytes);
    restart_translation(cache);
    auto translate = [&](std::uint64_t at) { return translated_burst(cache, translated.bytes, at); };

    // Warm up over the reference's bursts and check that all agree.
    std::uint64_t interpreted_pc = 0, translated_pc = 0;
    for (int i = 0; i < reference_bursts; ++i) interpreted_pc = interpret(interpreted_pc);
    bool agree = interpreted_pc == pc && std::memcmp(interpreted.bytes, slow.bytes, compared_bytes(program)) == 0;
    if constexpr (Wide) {
        for (int i = 0; i < reference_bursts; ++i) translated_pc = translate(translated_pc);
        agree = agree && translated_pc == pc && std::memcmp(translated.bytes, slow.bytes, compared_bytes(program)) == 0;
    }

    // Instructions per second of one round, and the ratio of the translated
    // executor to the interpreter in that round.
    std::vector<double> interpreter_ips, translated_ips, ratios;
    for (int r = 0; r < rounds; ++r) {
        interpreter_ips.push_back(per_burst * time_round(interpret, interpreted_pc));
        if constexpr (Wide) {
            translated_ips.push_back(per_burst * time_round(translate, translated_pc));
            ratios.push_back(translated_ips.back() / interpreter_ips.back());
        }
    }
    double interpreter = median(interpreter_ips);
    std::printf("%-15s %-7s %8.1f %9.1f %9.1f", name, Wide ? "wide" : "narrow", per_burst / 512,
                reference_ips / 1e6, interpreter / 1e6);
    if constexpr (Wide) {
        double fast = median(translated_ips);
        std::printf(" %9.1f %9.1f %8.2fx %8.2fx", fast / 1e6, fast / per_burst * 512 / 1e6, median(ratios),
                    fast / reference_ips);
    } else {
        std::printf(" %9s %9s %9s %9s", "-", "-", "-", "-");
    }
    std::printf(" %8.2fx%s\n", interpreter / reference_ips, agree ? "" : "  (results differ from the reference!)");
    close_translation_cache(cache);
}


// Several cores on one guest memory: each thread runs bursts from its own
// start for a while; the result is the passes per second of all together.
double cores_passes_per_second(std::uint8_t* m, const std::vector<std::uint64_t>& starts, bool translated) {
    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> bursts(starts.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        threads.emplace_back([&, k] {
            TranslationCache cache{};
            if (translated) open_translation_cache(cache, default_translation_cache_bytes);
            std::uint64_t pc = starts[k], n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                pc = translated ? translated_burst(cache, m, pc) : run_burst_on<true>(m, pc);
                ++n;
            }
            bursts[k] = n;
            close_translation_cache(cache);
        });
    }
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.store(true);
    for (std::thread& t : threads) t.join();
    double seconds = seconds_since(start);
    std::uint64_t total = 0;
    for (std::uint64_t n : bursts) total += n;
    return static_cast<double>(total) * passes_per_burst / seconds;
}

void measure_cores_case(const char* name, const GuestProgram& program, const std::vector<std::uint64_t>& starts) {
    constexpr int core_rounds = 5;
    std::vector<double> interpreter, translated, ratios;
    for (int r = 0; r < core_rounds; ++r) {
        GuestBuffer a, b;
        program.load_into(a.bytes);
        program.load_into(b.bytes);
        TranslationCache none{};
        restart_translation(none);
        interpreter.push_back(cores_passes_per_second(a.bytes, starts, false));
        translated.push_back(cores_passes_per_second(b.bytes, starts, true));
        ratios.push_back(translated.back() / interpreter.back());
    }
    std::printf("%-22s %5zu %12.1f %12.1f %8.2fx\n", name, starts.size(), median(interpreter) / 1e6,
                median(translated) / 1e6, median(ratios));
}

// Core 1 runs a loop whose first A operand core 0 keeps switching between
// two words; two cores run loops of their own, beside one of them alone.
void measure_cores() {
    constexpr std::int64_t loop1 = 0x10000, loop2 = 0x20000, rewriter = 0x30000, data = 0x40000;
    GuestProgram g;
    // Each loop has words of its own, its jumps' zero word among them, so
    // that the cores share no cache line.
    auto own_loop = [&](std::int64_t at, std::int64_t words) {
        g.org(at);
        Ref top = g.bound();
        Ref folded = g.label();
        Ref zero = GuestProgram::at(words + 40);
        g.subleq(GuestProgram::at(words), GuestProgram::at(words + 8), folded);
        g.subleq(GuestProgram::at(words + 16), GuestProgram::at(words + 24));
        g.subleq(zero, zero, top);
        g.bind(folded);
        g.subleq(GuestProgram::at(words + 32), GuestProgram::at(words + 8));
        g.subleq(zero, zero, top);
        g.org(words);
        for (std::int64_t v : {7919, 50000, -1, 0, -100003, 0}) g.word(v);
    };
    own_loop(loop1, data);
    own_loop(loop2, data + 0x1000);
    g.org(rewriter);
    Ref top = g.bound();
    g.subleq(g.constant(8), GuestProgram::at(loop1));
    g.subleq(g.constant(-8), GuestProgram::at(loop1));
    g.subleq(GuestProgram::at(data + 0x2000), GuestProgram::at(data + 0x2000), top);
    g.finish();
    std::printf("\nSeveral cores: millions of passes per second of all cores together, medians over 5 rounds\n");
    std::printf("%-22s %5s %12s %12s %9s\n", "workload", "cores", "interp", "transl", "tr/interp");
    measure_cores_case("rewrites-other-core", g, {rewriter, loop1});
    measure_cores_case("own-loop", g, {loop1});
    measure_cores_case("own-loops", g, {loop1, loop2});
}

}  // namespace

int main(int argc, char** argv) {
    // An argument keeps only the workloads whose names contain it.
    const char* only = argc > 1 ? argv[1] : "";
    auto chosen = [&](const char* name) { return std::strstr(name, only) != nullptr; };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Millions of instructions (and passes) per second, medians over %d rounds; ratios of the\n"
                "translated executor to the interpreter (median of the rounds' ratios) and to the reference,\n"
                "and of the interpreter to the reference.\n", rounds);
    std::printf("%-15s %-7s %8s %9s %9s %9s %9s %9s %9s %9s\n", "workload", "width", "ins/pass", "reference",
                "interp", "transl", "tr pass", "tr/interp", "tr/ref", "int/ref");
    struct Workload {
        const char* name;
        GuestProgram (*make)();
    };
    for (Workload w : {Workload{"countdown", countdown}, {"pointer-copy", pointer_copy},
                       {"mixed-branches", mixed_branches}, {"calls-tables", calls_and_tables}}) {
        if (!chosen(w.name)) continue;
        GuestProgram program = w.make();
        measure<false>(w.name, program);
        measure<true>(w.name, program);
    }
    for (std::int64_t words : {256, 1024, 2048, 8192}) {
        char name[32];
        std::snprintf(name, sizeof name, "loader-%lld", static_cast<long long>(words));
        if (chosen(name)) measure<true>(name, loader(words));
    }
    for (std::int64_t length : {2000, 50000, 200000}) {
        char name[32];
        std::snprintf(name, sizeof name, "straight-%lld", static_cast<long long>(length));
        if (chosen(name)) measure<true>(name, straight_loop(length));
    }
    if (chosen("cores")) measure_cores();
    return 0;
}
