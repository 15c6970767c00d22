// Program entry: the start-up sequence, ending as core 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cores.h"
#include "core/guest_memory.h"
#include "core/host_probe.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#include "video/display_window.h"
#include "video/framebuffer_size.h"
#include "video/terminal_signals.h"

namespace {

constexpr char boot_image_path[] = "../../disk0.bin";
constexpr char boot_image_missing[] = "../../disk0.bin is missing.";
// "Memory allocation error" in the system's own language (ISO 8859-2 bytes).
constexpr char memory_unavailable[] = "Mem\xF3riafoglal\xE1si hiba: a 512 MiB vend\xE9gmem\xF3ria nem foglalhat\xF3 le.\n";

}  // namespace

int main() {
    create_window(static_cast<std::int32_t>(default_framebuffer_width),
                  static_cast<std::int32_t>(default_framebuffer_height));
    // Without a window connection, the terminal is put back when a signal arrives.
    if (!window_connection) restore_terminal_on_signals();

    if (!allocate_guest_memory()) {
        std::fputs(memory_unavailable, stderr);
        return EXIT_FAILURE;
    }

    // The probe also makes the executable's directory the working directory, so the relative boot
    // image path below resolves from there.
    probe_host_environment();
    // Copies the name with its terminating zero byte, at most 41 bytes.
    std::memcpy(guest_memory + cpu_name_address, processor_name, std::strlen(processor_name) + 1);
    write_guest_word(startup_constant_word, startup_constant_value);

    if (!load_boot_image(boot_image_path)) {
        std::fputs(boot_image_missing, stdout);
        // A missing image ends the run with a success status and its message on stdout.
        std::exit(EXIT_SUCCESS);
    }

    // Core 0 is marked running before any device thread starts.
    store_shared_word(core_state_word(0), core_state_run);
    accept_window_size(query_window_size());
    store_shared_word(screen_depth_word, screen_depth_value);
    store_shared_word(screen_const2_word, screen_const2_value);

    start_device_threads();
    // The main thread goes on to serve core 0 itself.
    core_service_loop(0);
}
