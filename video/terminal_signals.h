// Ending a terminal-mode run by a signal (Ctrl-C, a kill, a hang-up): the
// frames leave the terminal bold and coloured, so its attributes are put back
// and the cursor shown before the process ends as the signal would end it.
#pragma once

// Installs the handler for SIGINT, SIGTERM and SIGHUP; a signal that the
// process was started with ignored (nohup, a background job) stays ignored.
void restore_terminal_on_signals();
