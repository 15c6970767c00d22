// Executor speed: instructions and passes per second of run_burst, both
// operand widths, on three guest workloads, with the sequential reference
// measured in the same run. Not a test: it prints figures and ratios.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/executor.h"
#include "core/reference_executor.h"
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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <bool Wide>
void measure(const char* name, const GuestProgram& program) {
    GuestBuffer fast, slow;
    program.load_into(fast.bytes);
    program.load_into(slow.bytes);

    // The reference counts the instructions of its bursts; the fast executor
    // runs the same instruction stream, so the count per burst carries over.
    constexpr int reference_bursts = 2000;
    std::uint64_t executed = 0;
    guest_pc<Wide> pc = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reference_bursts; ++i) pc = reference_burst<Wide>(slow.bytes, pc, &executed);
    double reference_time = seconds_since(start);
    double per_burst = static_cast<double>(executed) / reference_bursts;

    constexpr int fast_bursts = 100000;
    guest_pc<Wide> fast_pc = 0;
    for (int i = 0; i < reference_bursts; ++i) fast_pc = run_burst_on<Wide>(fast.bytes, fast_pc);  // warm, and check
    bool agree = fast_pc == pc && std::memcmp(fast.bytes, slow.bytes, 0x300000) == 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < fast_bursts; ++i) fast_pc = run_burst_on<Wide>(fast.bytes, fast_pc);
    double fast_time = seconds_since(start);

    double fast_ips = per_burst * fast_bursts / fast_time;
    double fast_pps = 512.0 * fast_bursts / fast_time;
    double reference_ips = static_cast<double>(executed) / reference_time;
    std::printf("%-15s %-7s %8.1f %10.1f %9.1f %12.1f %7.2fx %s\n", name, Wide ? "wide" : "narrow", per_burst / 512,
                fast_ips / 1e6, fast_pps / 1e6, reference_ips / 1e6, fast_ips / reference_ips,
                agree ? "" : "  (results differ from the reference!)");
}

}  // namespace

int main() {
    std::printf("%-15s %-7s %8s %10s %9s %12s %8s\n", "workload", "width", "ins/pass", "Mins/s", "Mpass/s",
                "ref Mins/s", "speedup");
    struct Workload {
        const char* name;
        GuestProgram (*make)();
    };
    for (Workload w : {Workload{"countdown", countdown}, {"pointer-copy", pointer_copy}, {"mixed-branches", mixed_branches}}) {
        GuestProgram program = w.make();
        measure<false>(w.name, program);
        measure<true>(w.name, program);
    }
    return 0;
}
