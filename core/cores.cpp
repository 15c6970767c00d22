/*
 * Runs each core's endless service loop: wait on its guest state word with growing sleeps, then
 * run one burst from its PC word and store where it continues. Core 0 also refreshes the guest
 * clock and prints the speed meter. Bursts are translated at run time in engine64 and interpreted
 * otherwise.
 */
#include "core/cores.h"

#include <unistd.h>

#include "core/build_config.h"
#include "core/executor.h"
#include "core/guest_memory.h"
#include "core/host_clock.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#if defined(__x86_64__)
#include "core/translator/translator.h"
#endif

std::uint64_t pass_counter = 0;

namespace {

// From this idle count on, every look sleeps 1000 us and the count stops growing.
constexpr std::int64_t idle_count_limit = 50000;
// No meter line until more than ten million passes are counted.
constexpr std::uint64_t meter_min_passes = 10000000;

double last_meter_time = 0.0;

#if defined(__x86_64__)
// Each core thread translates into a cache of its own, released when the
// thread ends.
struct ThreadTranslationCache {
    TranslationCache cache{};
    ~ThreadTranslationCache() { close_translation_cache(cache); }
};
#endif

}  // namespace

// The translator runs the wide pass structure only.
static_assert(!translated_bursts || wide_operand_addresses);

std::uint64_t run_burst(std::uint64_t pc) {
#if defined(__x86_64__)
    if constexpr (translated_bursts) {
        // One cache per core thread, made at its first burst and closed when the thread ends.
        thread_local ThreadTranslationCache own;
        return translated_burst(own.cache, guest_memory, pc);
    }
#endif
    return run_burst_on<false>(guest_memory, static_cast<std::uint32_t>(pc));
}

// Sleeps only at listed counts (2 us at 100, 10 us at 25000), then every look from 25501: 20 us to
// 26000, 100 us to 27000, 1000 us beyond.
int backoff_sleep_us(std::int64_t n) {
    switch (n) {
        case 100: return 2;
        case 200: return 3;
        case 500: return 4;
        case 700: return 5;
        case 1000: return 6;
        case 2000: return 7;
        case 5000: return 8;
        case 7000: return 9;
        case 10000:
        case 15000:
        case 20000:
        case 25000: return 10;
        default: break;
    }
    if (n >= 25501 && n <= 26000) return 20;
    if (n >= 26001 && n <= 27000) return 100;
    if (n >= 27001) return 1000;
    return 0;
}

void update_guest_clock() { store_shared_word(guest_clock_word, guest_clock_value(host_clock_seconds())); }

void print_speed(std::FILE* out, std::uint64_t passes, double seconds) {
    // Passes per second in units of 2^20: 2^30 passes over 2 s gives 512.
    double v = static_cast<double>(passes) / seconds * (1.0 / 1024.0) * (1.0 / 1024.0);
    if (v > 100)
        std::fprintf(out, "%d Mhz\n", static_cast<int>(v));
    else
        std::fprintf(out, "%f Mhz\n", static_cast<double>(static_cast<float>(v)));
    // A file or a pipe would otherwise get the lines only when a buffer fills.
    std::fflush(out);
}

void run_speed_meter() {
    if (pass_counter <= meter_min_passes) return;
    // The first interval is measured from zero on the pacing clock.
    double d = pacing_clock_seconds() - last_meter_time;
    if (d < 1.0) return;
    print_speed(stdout, pass_counter, d);
    // Read again so the print itself falls outside the next interval.
    last_meter_time = pacing_clock_seconds();
    pass_counter = 0;
}

bool look_at_core_state(int core, std::int64_t& idle_count) {
    const guest_addr state = core_state_word(core);
    // Acknowledges a stop request only if the word still holds it, leaving any other state as
    // written.
    exchange_shared_word(state, core_state_stop_request, core_state_stopped);
    if (load_shared_word(state) == core_state_stopped) ++idle_count;
    if (idle_count > idle_count_limit) {
        idle_count = idle_count_limit;
        usleep(1000);
    } else if (int us = backoff_sleep_us(idle_count)) {
        usleep(us);
    }
    // Core 0 runs whatever its state says.
    return core == 0 || load_shared_word(state) == core_state_run;
}

void core_service_loop(int core) {
    const guest_addr pc_word = core_pc_word(core);
    // Only an unserved word becomes stopped; any other state is kept.
    exchange_shared_word(core_state_word(core), core_state_unserved, core_state_stopped);
    for (;;) {
        // Reset after every burst, so backoff starts over.
        std::int64_t idle_count = 0;
        if (core == 0) {
            update_guest_clock();
            run_speed_meter();
        }
        while (!look_at_core_state(core, idle_count)) {
        }
        if (core == 0) pass_counter += passes_per_burst;
        auto pc = static_cast<std::uint64_t>(load_shared_word(pc_word));
        store_shared_word(pc_word, static_cast<std::int64_t>(run_burst(pc)));
    }
}

void* core_thread(void* core) { core_service_loop(core_argument(core)); }
