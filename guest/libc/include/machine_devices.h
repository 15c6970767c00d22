/* Helpers for the machine's devices; <machine.h> includes this header after
   the memory map's names. The functions are in guest/libc/src/machine.c;
   the macros cost no call. */
#ifndef _MACHINE_DEVICES_H
#define _MACHINE_DEVICES_H

#include <machine.h>

/* ---- Screen. The framebuffer holds 32-bit pixels row by row: red, green,
   blue and an ignored byte, from the lowest address. A word at
   framebuffer_address + 8k holds pixel 2k in its upper half and pixel
   2k + 1 in its lower half, so drawing two pixels at a time with word
   writes is the fast way (see pixel_pair). The size words follow the
   window: read them again and redraw when they change. Without a window
   they read 0 (the host then shows 1024 x 512 pixels on its terminal). */
#define framebuffer ((volatile long *)framebuffer_address)
#define screen_width() machine_word(screen_width_word)
#define screen_height() machine_word(screen_height_word)
/* A pixel's 32 bits, and a word of two pixels of that colour. */
#define pixel_colour(red, green, blue) ((long)(red) * 0x1000000 + (long)(green) * 0x10000 + (long)(blue) * 0x100)
#define pixel_pair(colour) ((colour) * 0x100000001L)
/* One pixel, by three byte writes (about 700 instructions for the
   multiplication alone: draw with word writes where speed matters). */
void put_pixel(long x, long y, long colour);

/* ---- Frame word: any change asks the host to redraw the screen soon (it
   looks about every 9 ms, and redraws by itself only every few seconds).
   Change it after a frame is complete. */
#define show_frame() (machine_word(frame_word) += 1)

/* ---- Guest clock: host seconds since start-up in unsigned 32.32 fixed
   point, kept by core 0 (so it stands still only when the machine does). */
#define clock_now() ((unsigned long)machine_word(guest_clock_word))
#define CLOCK_SECOND 0x100000000L
#define clock_milliseconds(n) ((n) * 4294967L)
#define clock_microseconds(n) ((n) * 4295L)
/* Waits until the clock has passed start + duration; returns that time,
   the start of a next wait that keeps a steady pace. */
unsigned long clock_wait_until(unsigned long start, unsigned long duration);

/* ---- Keyboard: the next key code (see the key code names above, and
   close_key_code for the window's close request), or 0 when none waits. */
long key_take(void);

/* ---- Mouse. Buttons are 1 while down; the wheel word counts steps (down
   adds 1, up subtracts 1). The pointer position is a pair of signed 32.32
   fractions of the window's width and height (-1.0 before the first
   motion). mouse_take copies a new position into *x and *y and clears the
   words, which keeps the host from slowing its input loop down while they
   are set; it returns 0 (leaving *x and *y) when the pointer has not moved
   since (or rests exactly at the top left corner). */
#define mouse_left() machine_word(left_button_word)
#define mouse_right() machine_word(right_button_word)
#define mouse_wheel() machine_word(wheel_word)
long mouse_take(long *x, long *y);
/* A 32.32 fraction of size in pixels, rounded down. */
long mouse_pixels(long fraction, long size);

/* ---- Disks 0 (disk0.bin, the boot image) and 1 (disk1.bin), one byte per
   command. disk_ready is 1 while the disk is open and idle: disk 1 stays
   closed while its file is missing, and then the other calls wait. Reads
   and writes wait for the disk, and return the byte (0 to 255), or -1 at
   or beyond the end of the file, which never grows. */
long disk_ready(long disk);
void disk_wait(long disk);
long disk_read(long disk, unsigned long position);
long disk_write(long disk, unsigned long position, long byte);

/* ---- Sound: the host samples the two registers 44100 times a second of
   guest clock time and plays what it finds, in blocks of about 0.46 s (so
   sound comes out about half a second after it is set). A tone is the
   program switching the sample between two values at its frequency, which
   suits a core of its own (see core_start). Samples are signed 16-bit
   values; sound_off sets both registers to zero, which lets the device go
   idle once its block is played. */
#define sound_sample(left, right) \
    (machine_word(left_sample_word) = (long)(left) * 0x1000000000000L, \
     machine_word(right_sample_word) = (long)(right) * 0x1000000000000L)
#define sound_off() sound_sample(0, 0)

/* ---- Cores 1 to 12 (as many as the host has processors; core 0 runs
   main). core_start runs function on a stopped core and returns 1, or
   returns 0 when the core does not exist or is running (right after
   start-up it waits up to half a second for the core's thread to show). When the function
   returns, its core stops. core_stop asks a core to stop and waits until
   it has; core_running tells whether it runs.

   What a second core may run: every compiled function keeps its locals,
   parameters and temporaries in fixed words of its own (and only recursive
   functions use the stack, whose pointer all cores share). So while two
   cores run:
   - they must not run the same function (library functions included:
     memcpy, printf, key_take ...), and neither may call a recursive one;
   - only one of them may use what the compiler does with routines of the
     runtime, whose words all cores share: * / % (but for multiplying by a
     power of two), & | ^, >> and << (but for << by a constant below 8),
     indexing or differences of pointers to objects whose size is not a
     power of two, and struct assignment (memcpy);
   - only one of them may call functions that return a value (the value
     passes through one shared word).
   Write the other core's function as a loop over simple statements on
   globals (volatile, since the other core changes them) that returns when
   told to, rather than stopping it from outside: a core stopped between
   two instructions can leave its function's scratch words in use, and that
   function must then not run again. */
long core_start(long core, void (*function)(void));
void core_stop(long core);
#define core_running(core) (machine_word(core_state_word(core)) == core_state_run)

#endif
