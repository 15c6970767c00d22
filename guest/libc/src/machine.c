/* The device helpers of <machine.h>. */
#include <machine.h>


void put_pixel(long x, long y, long colour) {
    volatile char *p = (volatile char *)framebuffer_address + 4 * (y * screen_width() + x);
    p[0] = colour / 0x1000000;
    p[1] = colour / 0x10000;
    p[2] = colour / 0x100;
}

unsigned long clock_wait_until(unsigned long start, unsigned long duration) {
    unsigned long end = start + duration;
    /* Unsigned differences, so that the clock's wrap does not matter. */
    while ((long)(clock_now() - end) < 0) {
    }
    return end;
}

long key_take(void) {
    long code = machine_word(key_register_word);
    if (code) machine_word(key_register_word) = 0;
    return code;
}

long mouse_take(long *x, long *y) {
    long new_x = machine_word(mouse_x_word), new_y = machine_word(mouse_y_word);
    if (new_x == 0 && new_y == 0) return 0;
    machine_word(mouse_x_word) = 0;
    machine_word(mouse_y_word) = 0;
    *x = new_x;
    *y = new_y;
    return 1;
}

long mouse_pixels(long fraction, long size) { return fraction * size >> 32; }

long disk_ready(long disk) {
    long command = machine_word(disk_command_word(disk));
    return command == disk_command_ready || command == disk_command_read_done || command == disk_command_write_done;
}

void disk_wait(long disk) {
    while (!disk_ready(disk)) {
    }
}

/* One command: the disk's data word afterwards. */
long __sq_disk_command(long disk, unsigned long position, long command) {
    disk_wait(disk);
    machine_word(disk_position_word(disk)) = position;
    machine_word(disk_command_word(disk)) = command;
    while (machine_word(disk_command_word(disk)) == command) {
    }
    return machine_word(disk_data_word(disk));
}

long disk_read(long disk, unsigned long position) { return __sq_disk_command(disk, position, disk_command_read); }

long disk_write(long disk, unsigned long position, long byte) {
    disk_wait(disk);
    machine_word(disk_data_word(disk)) = byte;
    return __sq_disk_command(disk, position, disk_command_write);
}

/* The other cores are the machine's owner's: under sqos, the kernel's
   (runtime.sq leaves the stubs out there). */
#ifndef __SQOS__
/* One stub per core 1 to 12 in runtime.sq: where a started function
   returns to; it stops its core. */
extern long __sq_core_ends[];

long core_start(long core, void (*function)(void)) {
    if (core < 1 || core >= core_count) return 0;
    /* A core's thread shows "stopped" shortly after start-up; one that
       still shows 0 after a while has no thread. */
    unsigned long start = clock_now();
    while (machine_word(core_state_word(core)) == core_state_unserved &&
           clock_now() - start < clock_milliseconds(500)) {
    }
    if (machine_word(core_state_word(core)) != core_state_stopped) return 0;
    /* The function's return word holds its return address negated. */
    machine_word((long)function - 8) = -__sq_core_ends[core - 1];
    machine_word(core_pc_word(core)) = (long)function;
    machine_word(core_state_word(core)) = core_state_run;
    return 1;
}

void core_stop(long core) {
    if (machine_word(core_state_word(core)) != core_state_run) return;
    machine_word(core_state_word(core)) = core_state_stop_request;
    while (machine_word(core_state_word(core)) == core_state_stop_request) {
    }
}
#endif
