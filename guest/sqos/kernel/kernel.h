/* sqos's kernel: what its files share.

   The kernel runs on core 0 and never leaves it. Programs run on cores 1
   and up, one program per core at a time; core 0 loops over them, serving
   the requests each makes on its own request block, moving programs on and
   off cores (a program's whole state is its memory and the place it
   stopped at), and keeping the console. */
#ifndef SQOS_KERNEL_H
#define SQOS_KERNEL_H

#include <machine.h>
#include <sqos.h>

#include "../fs/sqfs.h"
#include "../program_format.h"

/* ---- Memory. The kernel's image, heap and stack stay below the
   framebuffer; programs get regions between the device registers and the
   console words at the top. */
#define user_memory_start 0x14000000L
#define user_memory_end 0x1FF00000L
#define region_alignment 0x10000L
/* Beyond its image a program gets this much for its heap, stack and
   arguments; the stack may take the top stack_reserve of it. */
#define region_room 0x600000L
#define stack_reserve 0x100000L

/* ---- The file system on disk 1 (NULL when it could not be mounted). */
extern struct sqfs *fs;
long kernel_seconds(void);

/* ---- Kernel objects behind handles: the console, open files, pipe ends. */
#define object_free 0
#define object_console 1
#define object_file 2
#define object_pipe_read 3
#define object_pipe_write 4
#define max_objects 96
#define max_pipes 24
#define pipe_size 4096

struct pipe {
    long used;
    long readers, writers;
    long head, count;
    char data[pipe_size];
};

struct object {
    long kind;
    long references;
    long fs_handle;
    struct pipe *pipe;
    long temporary; /* a file removed at its last close (path below) */
    char path[64];
};

extern struct object objects[max_objects];

long object_new(long kind);
void object_reference(long object);
void object_release(long object);
/* count bytes or fewer: the count, 0 at the end, -EAGAIN when the caller
   must wait, or another negative errno value. */
long object_read(long object, char *buffer, long count);
long object_write(long object, const char *buffer, long count);
long pipe_open(long *read_object, long *write_object);

/* ---- Processes. */
#define max_processes 32
#define max_handles 16
#define argument_bytes 4096
#define max_arguments 256

struct process {
    long state; /* 0: a free slot; else SQOS_RUNNING, ... */
    long pid, parent;
    long core; /* the core it runs on, -1 when none */
    long pc;   /* where it goes on, while it has no core */
    long base, size;
    long request;    /* its request word's address */
    long status;     /* its exit status, once it has ended */
    long background; /* started with SQOS_BACKGROUND */
    long interruptible;
    long wake;       /* the clock a sleep ends at */
    long last_start; /* the clock when it last got a core */
    long cpu;        /* clock time on cores */
    long done;       /* bytes of the request in hand already written */
    long console_mode_changed;
    long handles[max_handles];
    long argc;
    long argument_length;
    char arguments[argument_bytes];
    char name[64];
    char cwd[SQOS_PATH_MAX];
};

extern struct process processes[max_processes];
extern long core_total; /* cores programs run on: 1 .. core_total */

struct process *process_of(long pid);
/* Loads the program at path (absolute) for a new process: its pid, or a
   negative errno value. argv's strings are laid out in arguments. */
long process_spawn(struct process *parent, const char *path, const char *arguments, long length, long argc,
                   long in, long out, long flags);
void process_end(struct process *p, long status);
void process_reap(struct process *p);
void process_block(struct process *p);
void process_unblock(struct process *p);
void schedule(void);
void find_cores(void);
void interrupt_foreground(void);

/* ---- Requests. */
void serve_requests(void);

/* ---- Paths: the absolute, tidy form of path seen from cwd into out
   (SQOS_PATH_MAX bytes); 0, or -ENAMETOOLONG. */
long path_resolve(const char *cwd, const char *path, char *out);

/* ---- The console: sqrun's when it has one, else the screen and keyboard. */
void console_start(void);
void console_poll(void);
void console_flush(void);
void console_write(const char *bytes, long count);
void console_print(const char *text);
long console_read(char *buffer, long count);
long console_set_mode(long mode);
void console_info(struct sqos_console *info);
/* Whether a Ctrl-C came since the last call. */
long console_take_interrupt(void);
/* Whether the window asked to close. */
long console_close_requested(void);

/* The screen's text terminal (terminal.c). */
void terminal_start(void);
void terminal_write(const char *bytes, long count);
void terminal_render(void);
void terminal_size(long *columns, long *rows);
void terminal_hide(long hidden);

void power_off(void);

#endif
