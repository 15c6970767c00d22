// sqrun's cores: core 0 on the calling thread, cores 1 to 12 on threads of
// the thread table, each started and stopped through its control block as in
// the deliverables. Between two bursts of core 0 the run loop keeps the guest
// clock, takes the console's requests and looks at what ends the run.
#pragma once

#include <cstdint>

struct RunSettings {
    bool narrow = false;                // the 32-bit deliverables' passes and operand addresses
    double timeout_seconds = 0;          // 0: none
    bool keyboard_note = false;          // no keyboard: say once when the guest reads the key register
    int cores = 0;                       // cores served, 0: as the deliverables (the host's processors)
};

enum class RunEnd { power_off, instruction_limit, timeout, interrupt };

// Runs the machine until the guest powers off, the timeout passes or Ctrl-C
// (SIGINT) comes. Returns with every core thread parked after its burst, so
// the PC words hold where each core stopped.
RunEnd run_machine(const RunSettings& settings);
