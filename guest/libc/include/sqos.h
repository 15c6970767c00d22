/* sqos's services for programs built with `sqcc --os`: directories,
   processes, pipes, the console's modes, sleeping and the system's figures.
   Files and standard input and output go through <stdio.h> as anywhere
   else; these are what only an operating system gives.

   Every call returns 0 or more when it worked and a negative errno value
   (-ENOENT, ...) when it did not. In a program built without --os (a boot
   image, or under sqrun) there is no system to ask: every call returns
   -ENOSYS.

   Handles: 0 is standard input, 1 standard output and 2 standard error
   (the same place as standard output unless redirected); sqos_open and
   sqos_pipe give further ones. A program's handles are its own: a child
   gets 0, 1 and 2 from sqos_spawn's arguments, and nothing else. */
#ifndef _SQOS_H
#define _SQOS_H

/* Request kinds, past the console's (a program's request block speaks the
   console's protocol, guest/sqos/program_format.h). */
#define sqos_kind_mkdir 32
#define sqos_kind_rmdir 33
#define sqos_kind_stat 34
#define sqos_kind_readdir 35
#define sqos_kind_chdir 36
#define sqos_kind_getcwd 37
#define sqos_kind_statfs 38
#define sqos_kind_spawn 39
#define sqos_kind_wait 40
#define sqos_kind_kill 41
#define sqos_kind_processes 42
#define sqos_kind_pipe 43
#define sqos_kind_console 44
#define sqos_kind_read_nowait 45
#define sqos_kind_sleep 46
#define sqos_kind_system 47
#define sqos_kind_getpid 48
#define sqos_kind_handle_read 49
#define sqos_kind_handle_write 50
#define sqos_kind_handle_is_console 51

#define SQOS_NAME_MAX 120
#define SQOS_PATH_MAX 1024

/* Kinds of directory entries. */
#define SQOS_FILE 1
#define SQOS_DIRECTORY 2

struct sqos_stat {
    long kind;  /* SQOS_FILE or SQOS_DIRECTORY */
    long size;  /* bytes */
    long mtime; /* seconds, the system's clock */
};

struct sqos_dirent {
    long kind;
    long size;
    long mtime;
    char name[SQOS_NAME_MAX + 1];
};

struct sqos_statfs {
    long block_size;
    long total_blocks;
    long free_blocks;
};

/* Process states. */
#define SQOS_RUNNING 1 /* on a core */
#define SQOS_READY 2   /* waiting for a core */
#define SQOS_BLOCKED 3 /* waiting for input, a child, a pipe or the clock */
#define SQOS_EXITED 4  /* ended; its parent has not waited for it yet */

struct sqos_process {
    long pid;
    long parent;     /* 0 for the first process */
    long state;      /* SQOS_RUNNING ... */
    long core;       /* the core it runs on, -1 when none */
    long memory;     /* bytes of memory it owns */
    long cpu_ms;     /* time it has had on cores */
    long background; /* started with SQOS_BACKGROUND */
    char name[64];   /* its program's path, cut short */
};

/* The whole system. */
struct sqos_system {
    long cores;        /* the cores programs run on */
    long memory_total; /* bytes for programs */
    long memory_free;
    long processes;
    long uptime_ms;
};

/* sqos_spawn's flags. */
#define SQOS_BACKGROUND 1 /* Ctrl-C leaves it running */

/* Exit statuses of processes that did not call exit. */
#define SQOS_STATUS_INTERRUPTED 130 /* Ctrl-C */
#define SQOS_STATUS_KILLED 137      /* sqos_kill */
#define SQOS_STATUS_CRASHED 139     /* ran outside its memory */

/* Console modes (sqos_console's mode). */
#define SQOS_CONSOLE_LINE 0 /* the system echoes and edits a line, gives it at Return; Ctrl-D ends the input; Ctrl-C stops the foreground programs */
#define SQOS_CONSOLE_RAW 1  /* bytes as typed, no echo; keys as a terminal sends them (arrows as ESC [ A ...) */
#define SQOS_CONSOLE_SCREEN 2 /* raw, and the system leaves the framebuffer to the program (repainting its text afterwards) */

struct sqos_console {
    long interactive; /* a screen and keyboard; 0 when input is a script (sqrun) */
    long columns;
    long rows;
    long mode;
};

int sqos_mkdir(const char *path);
int sqos_rmdir(const char *path);
int sqos_stat(const char *path, struct sqos_stat *st);
/* The entry of directory path at *cursor and after (start at 0): 1 with
   *entry filled and *cursor moved on, 0 after the last. */
int sqos_readdir(const char *path, long *cursor, struct sqos_dirent *entry);
int sqos_chdir(const char *path);
int sqos_getcwd(char *buffer, long size);
int sqos_statfs(struct sqos_statfs *st);
/* Whether path names a directory (a path ending in '/' counts as one). */
int sqos_is_directory(const char *path);
/* directory/NAME, NAME the last part of path: a new string (malloc), NULL
   without memory. For a copy or move into a directory. */
char *sqos_path_inside(const char *directory, const char *path);

/* Starts the program file at path (a name without '/' is looked up in
   /bin) with argv (argv[0] its name, NULL at the end), standard input from
   handle in and output to handle out of the caller (standard error goes
   with out): the child's pid. */
long sqos_spawn(const char *path, char *const argv[], long in, long out, long flags);
/* Waits for child pid to end (-1: any child) and gives its pid, with its
   exit status in *status when status is not NULL; -ECHILD when there is no
   such child. */
long sqos_wait(long pid, long *status);
/* As sqos_wait, but gives 0 at once when no such child has ended yet. */
long sqos_wait_nohang(long pid, long *status);
int sqos_kill(long pid);
/* The process at index (0 up) of the process list: 1 with *p filled, 0
   past the last. */
int sqos_processes(long index, struct sqos_process *p);
long sqos_getpid(void);

/* handles[0] reads what is written to handles[1]. */
int sqos_pipe(long handles[2]);
/* open flags are <machine.h>'s console_open_... */
long sqos_open(const char *path, long flags);
int sqos_close(long handle);
/* 1 when the handle is the console (not a file or a pipe), else 0. */
int sqos_handle_is_console(long handle);
long sqos_read(long handle, void *buffer, long count);
long sqos_write(long handle, const void *buffer, long count);

/* Sets the console's mode (SQOS_CONSOLE_LINE or SQOS_CONSOLE_RAW) and fills
   *info (with the mode before) when info is not NULL. A mode of -1 only
   asks. */
int sqos_console(long mode, struct sqos_console *info);
/* Standard input's next bytes if some wait: their count, 0 at the end of
   the input, -EAGAIN when none waits yet. */
long sqos_read_nowait(void *buffer, long count);
int sqos_sleep(long milliseconds);
int sqos_system(struct sqos_system *s);

#endif
