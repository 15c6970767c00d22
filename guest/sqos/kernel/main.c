/* sqos's kernel: boots from disk 0, mounts the file system on disk 1,
   starts /bin/sh and then loops for ever on core 0: input, requests,
   cores, output. When the first shell ends, the machine powers off. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "../fs/disk_device.h"
#include "kernel.h"

long __sq_host(long kind, long *block);

struct sqfs *fs;
static long boot_seconds;

long kernel_seconds(void) { return boot_seconds + (long)(clock_now() / CLOCK_SECOND); }

static int64_t file_clock(void) { return kernel_seconds(); }

/* The clock: sqrun's, when it is there; else the newest time the file
   system has seen at its top, so that times never go back. */
static void set_clock(void) {
    if (machine_word(console_present_word) == console_present_value) {
        long seconds = __sq_host(console_kind_time, 0);
        if (seconds > 0) boot_seconds = seconds;
        return;
    }
    const char *places[2] = {"/", "/home"};
    for (long k = 0; k < 2 && fs; k++) {
        struct sqfs_stat st;
        if (sqfs_stat(fs, places[k], &st) == 0 && st.mtime > boot_seconds) boot_seconds = st.mtime;
    }
}

static void say(const char *text, long status) {
    console_print(text);
    if (status < 0) {
        console_print(sqfs_strerror((int)status));
    }
    console_print("\n");
}

void power_off(void) {
    for (long core = 1; core <= core_total; core++) machine_word(core_state_word(core)) = core_state_stop_request;
    if (fs) sqfs_unmount(fs);
    fs = 0;
    /* Let the last lines reach the screen before the window goes. */
    unsigned long start = clock_now();
    while (clock_now() - start < clock_milliseconds(30)) console_flush();
    machine_word(core_state_word(0)) = core_state_power_off;
    for (;;) {
    }
}

int main(void) {
    /* A core that jumps to nowhere runs into empty memory, which leads to
       address 0: an instruction there that jumps to itself keeps it (the
       kernel then finds it outside its program's region). */
    long *zero = 0;
    zero[0] = 16;
    zero[1] = 16;
    zero[2] = 0;

    console_start();
    console_print("sqos\n");
    find_cores();
    struct sqfs_device device;
    long status = sqfs_disk_device(&device, 1);
    if (status == 0) status = sqfs_mount(&fs, &device, file_clock, 256);
    if (status < 0) {
        fs = 0;
        say("sqos: no file system on disk 1: ", status);
        power_off();
    }
    set_clock();
    if (core_total == 0) {
        say("sqos: programs need a second core, and this machine has one", 0);
        power_off();
    }
    long console = object_new(object_console);
    status = process_spawn(0, "/bin/sh", "sh", 3, 1, console, console, 0);
    object_release(console);
    if (status < 0) {
        console_print("sqos: cannot start /bin/sh: ");
        console_print(strerror((int)-status));
        console_print("\n");
        power_off();
    }
    for (;;) {
        console_poll();
        if (console_take_interrupt()) interrupt_foreground();
        if (console_close_requested()) power_off();
        serve_requests();
        schedule();
        console_flush();
    }
}
