// Start-up and the burst executor under arbitrary guests: the input gives the
// operand width, a number of bursts, a starting program counter, bytes placed
// at the very top of guest memory and a boot image loaded from a real file.
// The fast executor (and, in the wide width, the translating one, whose
// cache lives on from input to input) must agree with the sequential
// reference on every returned program counter and every byte of guest memory
// and its slack.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/guest_memory.h"
#include "core/reference_executor.h"
#include "core/translator/translator.h"

namespace {

constexpr std::size_t block_bytes = std::size_t{guest_memory_size} + guest_memory_slack;
constexpr std::size_t page_bytes = 4096;
constexpr std::size_t top_bytes_max = 256;

struct Machine {
    std::uint8_t* fast;
    std::uint8_t* slow;
    std::uint8_t* translated;
    TranslationCache cache;
    std::string image_path;
};

std::uint8_t* map_block() {
    void* block = mmap(nullptr, block_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) std::abort();
    return static_cast<std::uint8_t*>(block);
}

Machine machine;

void fail(const char* what, std::uint64_t where) {
    std::fprintf(stderr, "executors disagree: %s at 0x%llx\n", what, static_cast<unsigned long long>(where));
    std::abort();
}

std::vector<unsigned char> fast_pages(block_bytes / page_bytes), slow_pages(block_bytes / page_bytes),
    translated_pages(block_bytes / page_bytes);

// The harness's own page loops would otherwise swamp the coverage feedback
// and the time of each run.
#define HARNESS_LOOP __attribute__((no_sanitize("coverage")))

HARNESS_LOOP bool fill_page(std::size_t page) {
    return page >= fill_area_address / page_bytes && page < (fill_area_address + fill_area_size) / page_bytes;
}

// Back to the state start-up leaves before the boot image: the touched pages
// go (and read as zero again) and the last MiB holds its fill. The first
// reset has nothing recorded and clears the whole block.
HARNESS_LOOP void reset(std::uint8_t* m, const std::vector<unsigned char>& touched, bool first) {
    if (first) {
        madvise(m, block_bytes, MADV_DONTNEED);
        std::memset(m + fill_area_address, fill_area_byte, fill_area_size);
        return;
    }
    for (std::size_t p = 0; p < touched.size(); ++p) {
        if (!(touched[p] & 1)) continue;
        if (fill_page(p))
            std::memset(m + p * page_bytes, fill_area_byte, page_bytes);
        else
            madvise(m + p * page_bytes, page_bytes, MADV_DONTNEED);
    }
}

// Pages either executor has touched; the others are zero in both.
HARNESS_LOOP void compare_memory(std::uint8_t* fast, std::vector<unsigned char>& pages, const char* what) {
    if (mincore(fast, block_bytes, pages.data()) != 0 || mincore(machine.slow, block_bytes, slow_pages.data()) != 0)
        std::abort();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (!((pages[p] | slow_pages[p]) & 1)) continue;
        std::size_t at = p * page_bytes;
        if (std::memcmp(fast + at, machine.slow + at, page_bytes) == 0) continue;
        while (fast[at] == machine.slow[at]) ++at;
        fail(what, at);
    }
}

bool write_image(const std::vector<std::uint8_t>& image) {
    std::FILE* file = std::fopen(machine.image_path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && written;
}

template <bool Wide>
void run(std::uint64_t start, int bursts) {
    auto fast_pc = static_cast<guest_pc<Wide>>(start);
    auto slow_pc = fast_pc;
    std::uint64_t translated_pc = start;
    for (int burst = 0; burst < bursts; ++burst) {
        fast_pc = run_burst_on<Wide>(machine.fast, fast_pc);
        slow_pc = reference_burst<Wide>(machine.slow, slow_pc);
        if (fast_pc != slow_pc) fail("program counter after a burst", burst);
        if constexpr (Wide) {
            translated_pc = translated_burst(machine.cache, machine.translated, translated_pc);
            if (translated_pc != slow_pc) fail("translated program counter after a burst", burst);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine.fast = map_block();
    machine.slow = map_block();
    machine.translated = map_block();
    // A small cache, so that flushes happen as well; it goes on translating
    // however often it fills up.
    if (!open_translation_cache(machine.cache, 64 << 10)) std::abort();
    machine.cache.pauses = false;
    char pattern[] = "/tmp/fuzz-boot-XXXXXX";
    int file = mkstemp(pattern);
    if (file < 0) std::abort();
    close(file);
    machine.image_path = pattern;
    std::atexit([] { unlink(machine.image_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool wide = in.ConsumeBool();
    const int bursts = in.ConsumeIntegralInRange(1, 3);
    // Either any value or one a few bytes below a multiple of the memory
    // size, so that instructions straddle the top of guest memory.
    std::uint64_t pc = in.ConsumeIntegral<std::uint64_t>();
    if (in.ConsumeBool()) pc = (pc & ~std::uint64_t{guest_address_mask}) + guest_memory_size - (pc & 63);
    std::vector<std::uint8_t> top = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, top_bytes_max));
    std::vector<std::uint8_t> image = in.ConsumeRemainingBytes<std::uint8_t>();

    static bool first = true;
    reset(machine.fast, fast_pages, first);
    reset(machine.slow, slow_pages, first);
    reset(machine.translated, translated_pages, first);
    first = false;
    if (!write_image(image)) std::abort();
    guest_memory = machine.fast;
    if (!load_boot_image(machine.image_path.c_str())) fail("boot image not loaded", 0);
    if (!image.empty() && std::memcmp(machine.fast, image.data(), image.size()) != 0) fail("boot image loaded wrongly", 0);
    // The translated block is used (and its touched pages recorded for the
    // next reset) only in the wide width.
    std::vector<std::uint8_t*> others = {machine.slow};
    if (wide) others.push_back(machine.translated);
    for (std::uint8_t* m : others)
        if (!image.empty()) std::memcpy(m, image.data(), image.size());
    others.push_back(machine.fast);
    for (std::uint8_t* m : others)
        if (!top.empty()) std::memcpy(m + guest_memory_size - top.size(), top.data(), top.size());

    if (wide) {
        // A new program: nothing of the last one's code may stay translated.
        restart_translation(machine.cache);
        run<true>(pc, bursts);
        compare_memory(machine.translated, translated_pages, "translated memory");
    } else {
        run<false>(pc, bursts);
    }
    compare_memory(machine.fast, fast_pages, "memory");
    return 0;
}
