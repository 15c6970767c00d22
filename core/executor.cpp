#include "core/executor.h"

#include "core/build_config.h"

template std::uint32_t run_burst_on<false>(std::uint8_t*, std::uint32_t);
template std::uint64_t run_burst_on<true>(std::uint8_t*, std::uint64_t);

std::uint64_t run_burst(std::uint64_t pc) {
    if constexpr (wide_operand_addresses)
        return run_burst_on<true>(guest_memory, pc);
    else
        return run_burst_on<false>(guest_memory, static_cast<std::uint32_t>(pc));
}
