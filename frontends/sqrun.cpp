// sqrun: engine64's machine without terminal or sound, and without the
// window unless asked for, for running guest programs from the command line.
// The disks and the transfer channels work on files in the run directory;
// the guest's console is standard output and its exit status sqrun's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "machine/device_threads.h"
#include "machine/startup.h"
#include "storage/data_paths.h"
#include "tools/sqrun/console.h"
#include "tools/sqrun/options.h"
#include "tools/sqrun/program.h"
#include "tools/sqrun/run_directory.h"
#include "tools/sqrun/run_loop.h"
#include "video/display_window.h"
#include "video/framebuffer_size.h"

namespace {

constexpr int usage_status = 2;
constexpr int stopped_status = 124;  // as timeout(1) ends

std::string where_cores_are(const Program& program, int first) {
    std::string text = "core " + std::to_string(first) + " at " +
                       describe_address(program.symbols, static_cast<std::uint64_t>(read_guest_word(core_pc_word(first))));
    for (int core = 0; core < core_count; ++core) {
        if (core == first || load_shared_word(core_state_word(core)) != core_state_run) continue;
        auto pc = static_cast<std::uint64_t>(read_guest_word(core_pc_word(core)));
        text += ", core " + std::to_string(core) + " at " + describe_address(program.symbols, pc);
    }
    return text;
}

std::string why_stopped(const SqrunOptions& options, RunEnd end) {
    switch (end) {
        case RunEnd::instruction_limit:
            return "stopped after " + std::to_string(options.max_instructions) + " instructions (--max-instructions)";
        case RunEnd::timeout: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", options.timeout_seconds);
            return std::string("stopped after ") + seconds + " s (--timeout)";
        }
        default: return "interrupted";
    }
}

// Opens engine64's window at its start-up size; false, with a one-line
// message, when no display can be reached.
bool open_sqrun_window() {
    if (open_window(static_cast<std::int32_t>(default_framebuffer_width),
                    static_cast<std::int32_t>(default_framebuffer_height)))
        return true;
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "sqrun: --window: cannot open display '%s'\n", display);
    else
        std::fprintf(stderr, "sqrun: --window: no display (DISPLAY is not set)\n");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    SqrunOptions options;
    if (std::string error = parse_options(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "sqrun: %s (sqrun --help)\n", error.c_str());
        return usage_status;
    }
    if (options.help) {
        std::fputs(sqrun_usage, stdout);
        return EXIT_SUCCESS;
    }

    Program program;
    std::string messages;
    bool loaded = load_program(options.image, program, messages);
    std::fputs(messages.c_str(), stderr);
    if (!loaded) return EXIT_FAILURE;
    if (options.window && !open_sqrun_window()) return EXIT_FAILURE;

    RunDirectory dir;
    if (!prepare_run_directory(options.dir, program.image, dir, messages)) {
        std::fprintf(stderr, "sqrun: %s\n", messages.c_str());
        return EXIT_FAILURE;
    }
    data_file_paths = data_file_paths_in(dir.path);

    if (!set_up_guest_memory()) {
        remove_run_directory(dir);
        return EXIT_FAILURE;
    }
    if (!load_boot_image(data_file_paths.disk0.c_str())) {
        std::fprintf(stderr, "sqrun: cannot load %s\n", data_file_paths.disk0.c_str());
        remove_run_directory(dir);
        return EXIT_FAILURE;
    }
    open_console();
    write_start_words(query_window_size());  // (0, 0) without the window
    launch_device_threads(options.window ? silent_device_threads : storage_device_threads);
    RunOutcome outcome = run_machine({options.narrow, options.max_instructions, options.timeout_seconds});

    int status = console_exit_status();
    if (outcome.end != RunEnd::power_off) {
        std::fprintf(stderr, "sqrun: %s: %s\n", why_stopped(options, outcome.end).c_str(),
                     where_cores_are(program, outcome.core).c_str());
        status = stopped_status;
    }
    if (options.keep && dir.fresh) std::fprintf(stderr, "sqrun: run directory kept: %s\n", dir.path.c_str());
    else remove_run_directory(dir);
    std::fflush(nullptr);
    // The parked core threads and the device threads end with the process.
    std::_Exit(status);
}
