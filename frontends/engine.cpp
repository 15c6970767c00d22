// engine, engine-slowrefresh and engine64: the window (or the terminal),
// every device, and the start-up sequence, ending as core 0.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cores.h"
#include "core/guest_memory.h"
#include "core/thread_table.h"
#include "machine/device_threads.h"
#include "machine/startup.h"
#include "storage/data_paths.h"
#include "video/display_window.h"
#include "video/framebuffer_size.h"
#include "video/terminal_signals.h"

int main() {
    create_window(static_cast<std::int32_t>(default_framebuffer_width),
                  static_cast<std::int32_t>(default_framebuffer_height));
    // With no window connection the terminal is the screen, and signals restore the terminal.
    if (!window_connection) restore_terminal_on_signals();

    if (!set_up_guest_memory()) return EXIT_FAILURE;

    if (!load_boot_image(data_file_paths.disk0.c_str())) {
        // A missing boot disk prints its path and exits with success status.
        std::fputs((data_file_paths.disk0 + " is missing.").c_str(), stdout);
        std::exit(EXIT_SUCCESS);
    }

    // The start words get the window's size before any device or core thread is launched.
    write_start_words(query_window_size());
    launch_device_threads(all_device_threads);
    launch_core_threads(core_thread);
    // The main thread ends as core 0.
    core_service_loop(0);
}
