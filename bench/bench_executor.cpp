// Executor speed: instructions and passes per second of the interpreter
// (run_burst_on, both operand widths), of engine64's translated executor
// (wide only) and of the sequential reference, on four guest workloads, all
// measured in the same run. Not a test: it prints figures and ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/executor.h"
#include "core/reference_executor.h"
#include "core/translator.h"
#include "guest/guest_program.h"
#include "tests/support/guest_buffer.h"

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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The machine is shared: the executors take turns in short rounds, and each
// figure is the median over the rounds.
constexpr int rounds = 15;
constexpr int bursts_per_round = 8000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds for one round of bursts of `run` from pc.
template <class Run>
double time_round(Run run, std::uint64_t& pc) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < bursts_per_round; ++i) pc = run(pc);
    return seconds_since(start);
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
    bool agree = interpreted_pc == pc && std::memcmp(interpreted.bytes, slow.bytes, 0x300000) == 0;
    if constexpr (Wide) {
        for (int i = 0; i < reference_bursts; ++i) translated_pc = translate(translated_pc);
        agree = agree && translated_pc == pc && std::memcmp(translated.bytes, slow.bytes, 0x300000) == 0;
    }

    // Instructions per second of one round, and the ratio of the translated
    // executor to the interpreter in that round.
    std::vector<double> interpreter_ips, translated_ips, ratios;
    double round_instructions = per_burst * bursts_per_round;
    for (int r = 0; r < rounds; ++r) {
        interpreter_ips.push_back(round_instructions / time_round(interpret, interpreted_pc));
        if constexpr (Wide) {
            translated_ips.push_back(round_instructions / time_round(translate, translated_pc));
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

}  // namespace

int main() {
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
        GuestProgram program = w.make();
        measure<false>(w.name, program);
        measure<true>(w.name, program);
    }
    return 0;
}
