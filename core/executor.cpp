/*
 * Instantiates the narrow and wide burst executors once for all callers.
 */
#include "core/executor.h"

template std::uint32_t run_burst_on<false>(std::uint8_t*, std::uint32_t);
template std::uint64_t run_burst_on<true>(std::uint8_t*, std::uint64_t);
