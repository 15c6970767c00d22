// sqrun: engine64's machine without terminal or sound, and without the
// window unless asked for, for running, tracing, profiling and debugging
// guest programs from the command line. The disks and the transfer channels
// work on files in the run directory; the guest's console is standard output
// and input, and its exit status sqrun's. The C library's files are served
// from the run directory given by --dir, else from the current directory.
// A C program's argv is the program's path as given, then the arguments
// after --.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "machine/device_threads.h"
#include "machine/startup.h"
#include "storage/data_paths.h"
#include "tools/sqrun/console.h"
#include "tools/sqrun/debugger.h"
#include "tools/sqrun/guest_files.h"
#include "tools/sqrun/interrupt.h"
#include "tools/sqrun/options.h"
#include "tools/sqrun/program.h"
#include "tools/sqrun/run_directory.h"
#include "tools/sqrun/run_loop.h"
#include "tools/sqrun/screenshot.h"
#include "tools/sqrun/stop_messages.h"
#include "video/display_window.h"
#include "video/framebuffer_size.h"

namespace {

constexpr int usage_status = 2;

// The debugger commands of -ex and -x, in order; false with a message when a
// file of them cannot be read.
bool gather_commands(const SqrunOptions& options, std::vector<std::string>& commands) {
    for (const ScriptedCommands& script : options.scripts) {
        if (!script.file) {
            commands.push_back(script.text);
            continue;
        }
        std::ifstream in(script.text);
        if (!in) {
            std::fprintf(stderr, "sqrun: cannot read %s: %s\n", script.text.c_str(), std::strerror(errno));
            return false;
        }
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] != '#')
                commands.push_back(line);
    }
    return true;
}

int run_unchecked(const Program& program, const SqrunOptions& options) {
    RunEnd end = run_machine({options.narrow, options.timeout_seconds, !options.window, options.cores});
    if (end == RunEnd::power_off) return console_exit_status();
    auto pc_of = [](int core) { return static_cast<std::uint64_t>(read_guest_word(core_pc_word(core))); };
    std::fprintf(stderr, "%s\n", run_end_message(options, end, program.symbols, 0, pc_of).c_str());
    return stopped_status;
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
    catch_interrupts();
    SqrunOptions options;
    if (std::string error = parse_options(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "sqrun: %s (sqrun --help)\n", error.c_str());
        return usage_status;
    }
    if (options.help) {
        std::fputs(sqrun_usage, stdout);
        return EXIT_SUCCESS;
    }
    std::vector<std::string> commands;
    if (!gather_commands(options, commands)) return EXIT_FAILURE;
    // The machine's set-up changes to the executable's directory.
    if (!options.trace_file.empty()) options.trace_file = std::filesystem::absolute(options.trace_file);
    if (!options.screenshot.empty()) options.screenshot = std::filesystem::absolute(options.screenshot);

    // The guest's standard input: --input's file, else sqrun's own, which
    // the debugger reads its commands from instead.
    int input_fd = options.debugging() ? -1 : STDIN_FILENO;
    if (!options.input.empty()) {
        input_fd = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (input_fd < 0) {
            std::fprintf(stderr, "sqrun: cannot read %s: %s\n", options.input.c_str(), std::strerror(errno));
            return EXIT_FAILURE;
        }
    }

    Program program;
    std::string messages;
    bool loaded = load_program(options.image, program, messages);
    std::fputs(messages.c_str(), stderr);
    if (!loaded) return EXIT_FAILURE;
    if (options.window && !open_sqrun_window()) return EXIT_FAILURE;
    if (options.window) set_window_title("sqrun: " + options.image);

    RunDirectory dir;
    if (!prepare_run_directory(options.dir, program.image, dir, messages)) {
        std::fprintf(stderr, "sqrun: %s\n", messages.c_str());
        return EXIT_FAILURE;
    }
    data_file_paths = data_file_paths_in(dir.path);
    // The program's files: in the run directory when given, else in the
    // current one (opened now: the machine's set-up changes directory).
    if (!open_guest_files(options.dir.empty() ? "." : dir.path, messages)) {
        std::fprintf(stderr, "sqrun: %s\n", messages.c_str());
        remove_run_directory(dir);
        return EXIT_FAILURE;
    }

    if (!set_up_guest_memory()) {
        remove_run_directory(dir);
        return EXIT_FAILURE;
    }
    if (!load_boot_image(data_file_paths.disk0.c_str())) {
        std::fprintf(stderr, "sqrun: cannot load %s\n", data_file_paths.disk0.c_str());
        remove_run_directory(dir);
        return EXIT_FAILURE;
    }
    open_console(input_fd);
    std::vector<std::string> program_arguments = {options.image};
    program_arguments.insert(program_arguments.end(), options.arguments.begin(), options.arguments.end());
    set_program_arguments(std::move(program_arguments));
    // Without the window the screen words stay (0, 0), unless a screenshot
    // is to show what the program draws: then it gets the window's
    // start-up size.
    WindowSize screen = query_window_size();
    if (!options.window && !options.screenshot.empty())
        screen = {static_cast<std::int32_t>(default_framebuffer_width),
                  static_cast<std::int32_t>(default_framebuffer_height)};
    write_start_words(screen);
    launch_device_threads(options.window ? silent_device_threads : storage_device_threads);
    int status = options.debugging() ? run_debugger(program, options, commands)
                 : options.checked()  ? run_checked(program, options)
                                      : run_unchecked(program, options);
    close_guest_files();
    if (!options.screenshot.empty()) {
        // The size the window shows, as published to the guest.
        if (std::string error = write_screenshot(options.screenshot, load_shared_word(screen_width_word),
                                                  load_shared_word(screen_height_word));
            !error.empty()) {
            std::fprintf(stderr, "sqrun: --screenshot: %s\n", error.c_str());
            if (status == 0) status = EXIT_FAILURE;
        }
    }

    if (options.keep && dir.fresh) std::fprintf(stderr, "sqrun: run directory kept: %s\n", dir.path.c_str());
    else remove_run_directory(dir);
    std::fflush(nullptr);
    // The parked core threads and the device threads end with the process.
    std::_Exit(status);
}
