#include "core/executor.h"

#include "core/build_config.h"
#include "core/translator.h"

template std::uint32_t run_burst_on<false>(std::uint8_t*, std::uint32_t);
template std::uint64_t run_burst_on<true>(std::uint8_t*, std::uint64_t);

std::uint64_t run_wide_halves_on(std::uint8_t* m, std::uint64_t pc, std::uint64_t halves) {
    for (; halves > 0; --halves) pc = executor_detail::execute_pair<true, BakedWordCheck>(m, pc);
    return pc;
}

std::uint64_t run_wide_fused_on(std::uint8_t* m, std::uint64_t pc) {
    const std::uint8_t* insn = m + (static_cast<std::uint32_t>(pc) & guest_address_mask);
    return executor_detail::execute_fused<true, BakedWordCheck>(m, pc, executor_detail::load_operand(insn),
                                                                 executor_detail::load_operand(insn + 8));
}

namespace {

// Each core thread translates into a cache of its own, released when the
// thread ends.
struct ThreadTranslationCache {
    TranslationCache cache{};
    ~ThreadTranslationCache() { close_translation_cache(cache); }
};

}  // namespace

// The translator runs the wide pass structure only.
static_assert(!translated_bursts || wide_operand_addresses);

std::uint64_t run_burst(std::uint64_t pc) {
    if constexpr (translated_bursts) {
        thread_local ThreadTranslationCache own;
        return translated_burst(own.cache, guest_memory, pc);
    } else {
        return run_burst_on<false>(guest_memory, static_cast<std::uint32_t>(pc));
    }
}
