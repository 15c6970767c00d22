/*
 * set_up_guest_memory must succeed before anything is probed or written into guest memory.
 * write_start_words sets core 0 running first and then stores the screen words.
 */
#include "machine/startup.h"

#include <cstdio>
#include <cstring>

#include "core/guest_memory.h"
#include "core/host_probe.h"
#include "core/memory_map.h"
#include "video/framebuffer_size.h"

namespace {

// "Memory allocation error" in the system's own language (ISO 8859-2 bytes).
constexpr char memory_unavailable[] = "Mem\xF3riafoglal\xE1si hiba: a 512 MiB vend\xE9gmem\xF3ria nem foglalhat\xF3 le.\n";

}  // namespace

bool set_up_guest_memory() {
    // On failure it returns before probing, so nothing is written to guest memory.
    if (!allocate_guest_memory()) {
        std::fputs(memory_unavailable, stderr);
        return false;
    }
    probe_host_environment();
    // The length plus one copies the terminating zero byte as well.
    std::memcpy(guest_memory + cpu_name_address, processor_name, std::strlen(processor_name) + 1);
    write_guest_word(startup_constant_word, startup_constant_value);
    return true;
}

void write_start_words(WindowSize measured) {
    store_shared_word(core_state_word(0), core_state_run);
    accept_window_size(measured);
    store_shared_word(screen_depth_word, screen_depth_value);
    store_shared_word(screen_const2_word, screen_const2_value);
}
