/* Processes: loading program files into regions of memory, giving them
   cores and taking them back, and their ends. */
#include <errno.h>
#include <string.h>

#include "kernel.h"

struct process processes[max_processes];
long core_total;
static long next_pid = 1;
/* Who runs on each core (NULL: the core is free). */
static struct process *on_core[core_count];

/* A program keeps its core this long while others wait for one. */
#define time_slice clock_milliseconds(20)

struct process *process_of(long pid) {
    for (struct process *p = processes; p < processes + max_processes; p++)
        if (p->state && p->pid == pid) return p;
    return 0;
}

/* The cores whose threads have shown themselves (state stopped) within
   half a second of start-up; the guest starts them through their control
   blocks. */
void find_cores(void) {
    unsigned long start = clock_now();
    long seen = 0;
    for (;;) {
        long k = 1;
        while (k < core_count && machine_word(core_state_word(k)) == core_state_stopped) k++;
        if (k - 1 > seen) {
            seen = k - 1;
            start = clock_now();
        }
        if (seen == core_count - 1 || clock_now() - start > clock_milliseconds(500)) break;
    }
    core_total = seen;
}

static void core_run(long core, long pc) {
    machine_word(core_pc_word(core)) = pc;
    machine_word(core_state_word(core)) = core_state_run;
}

/* Stops the core (it finishes its burst) and gives where it stopped. */
static long core_halt(long core) {
    machine_word(core_state_word(core)) = core_state_stop_request;
    while (machine_word(core_state_word(core)) != core_state_stopped) {
    }
    return machine_word(core_pc_word(core));
}

static void take_core(struct process *p) {
    if (p->core < 0) return;
    p->pc = core_halt(p->core);
    p->cpu += (long)(clock_now() - (unsigned long)p->last_start);
    on_core[p->core] = 0;
    p->core = -1;
}

static void give_core(struct process *p, long core) {
    p->core = core;
    p->state = SQOS_RUNNING;
    p->last_start = (long)clock_now();
    on_core[core] = p;
    core_run(core, p->pc);
}

void process_block(struct process *p) {
    if (p->state == SQOS_RUNNING) take_core(p);
    p->state = SQOS_BLOCKED;
}

void process_unblock(struct process *p) {
    if (p->state == SQOS_BLOCKED) p->state = SQOS_READY;
}

/* ---- Loading. */

/* A free, aligned place for size bytes among the programs' regions. */
static long find_region(long size) {
    long at = user_memory_start;
    for (;;) {
        if (at + size > user_memory_end) return 0;
        long moved = 0;
        for (struct process *p = processes; p < processes + max_processes; p++) {
            if (p->state && p->size && p->base < at + size && at < p->base + p->size) {
                at = p->base + p->size;
                moved = 1;
            }
        }
        if (!moved) return at;
    }
}

/* Program files as read from disk, kept for the next start: the disk
   gives a byte per command, so a second start of a program costs a copy
   instead. Files go one after another into the cache's area; when it is
   full, it starts again empty. */
#define cache_start 0x04000000L
#define cache_end 0x0C000000L
#define cache_entries 128

struct cached_file {
    long inode, mtime, size;
    long address;
};

static struct cached_file cache[cache_entries];
static long cache_used, cache_top = cache_start;

/* The program file st describes, read whole: its address, or an error. */
static long program_file(const char *path, struct sqfs_stat *st) {
    for (struct cached_file *c = cache; c < cache + cache_used; c++)
        if (c->inode == st->inode && c->mtime == st->mtime && c->size == st->size) return c->address;
    if (st->size > cache_end - cache_start) return -ENOMEM;
    if (cache_top + st->size > cache_end || cache_used == cache_entries) {
        cache_used = 0;
        cache_top = cache_start;
    }
    int handle = sqfs_open(fs, path, SQFS_READ);
    if (handle < 0) return handle;
    long n = sqfs_read(fs, handle, (void *)cache_top, st->size);
    sqfs_close(fs, handle);
    if (n < 0) return n;
    if (n != st->size) return -EIO;
    struct cached_file *c = &cache[cache_used++];
    c->inode = st->inode;
    c->mtime = st->mtime;
    c->size = st->size;
    c->address = cache_top;
    cache_top += (st->size + 7) / 8 * 8;
    return c->address;
}

/* Loads the program file at path into a new region of p: 0, or an error
   (-ENOEXEC for a file that is not a well-formed program). */
static long load(struct process *p, const char *path) {
    struct sqfs_stat st;
    long status = sqfs_stat(fs, path, &st);
    if (status < 0) return status;
    if (st.kind != SQFS_KIND_FILE) return -EACCES;
    if (st.size < program_header_bytes) return -ENOEXEC;
    long file = program_file(path, &st);
    if (file < 0) return file;
    long *header = (long *)file;
    long image = header[program_header_image_size];
    long relocations = header[program_header_relocations];
    if (header[program_header_magic] != program_magic || header[program_header_version] != program_format_version ||
        image <= 0 || image > user_memory_end - user_memory_start || relocations < 0 || relocations > image ||
        st.size != program_header_bytes + image + 8 * relocations || header[program_header_entry] < 0 ||
        header[program_header_entry] >= image || header[program_header_request] < 0 ||
        header[program_header_request] > image - program_request_bytes || header[program_header_parameters] < 0 ||
        header[program_header_parameters] > image - program_parameter_bytes)
        return -ENOEXEC;
    long size = (image + region_room + region_alignment - 1) / region_alignment * region_alignment;
    long base = find_region(size);
    if (!base) return -ENOMEM;
    memcpy((void *)base, (void *)(file + program_header_bytes), image);
    /* The table: words of the image that hold addresses, in increasing
       order, each wholly inside it. */
    long *table = (long *)(file + program_header_bytes + image);
    long next = 0;
    for (long k = 0; k < relocations; k++) {
        long offset = table[k];
        if (offset < next || offset > image - 8) return -ENOEXEC;
        *(long *)(base + offset) += base;
        next = offset + 8;
    }
    /* Memory past the image starts empty, whatever ran there before. */
    memset((char *)base + image, 0, size - image);
    long region_end = base + size;
    long *parameters = (long *)(base + header[program_header_parameters]);
    parameters[0] = region_end;
    parameters[1] = region_end - program_argument_bytes - stack_reserve;
    p->base = base;
    p->size = size;
    p->pc = base + header[program_header_entry];
    p->request = base + header[program_header_request];
    return 0;
}

long process_spawn(struct process *parent, const char *path, const char *arguments, long length, long argc,
                   long in, long out, long flags) {
    struct process *p = 0;
    for (struct process *q = processes; q < processes + max_processes && !p; q++)
        if (!q->state) p = q;
    if (!p) return -EAGAIN;
    if (!fs) return -EIO;
    memset(p, 0, sizeof *p);
    p->core = -1;
    long status = load(p, path);
    if (status < 0) {
        p->size = 0;
        return status;
    }
    p->pid = next_pid++;
    p->parent = parent ? parent->pid : 0;
    p->background = (flags & SQOS_BACKGROUND) != 0;
    p->interruptible = !p->background && parent && (parent->pid == 1 || parent->interruptible);
    for (long k = 0; k < max_handles; k++) p->handles[k] = -1;
    p->handles[0] = in;
    p->handles[1] = out;
    p->handles[2] = out;
    object_reference(in);
    object_reference(out);
    object_reference(out);
    memcpy(p->arguments, arguments, length);
    p->argument_length = length;
    p->argc = argc;
    long n = strlen(path);
    if (n > 63) path += n - 63;
    strcpy(p->name, path);
    strcpy(p->cwd, parent ? parent->cwd : "/home");
    p->state = SQOS_READY;
    return p->pid;
}

/* Ends p with status: its core, handles and console mode go back; its
   parent (if it still waits for it) can take the status. */
void process_end(struct process *p, long status) {
    if (p->state == SQOS_EXITED || !p->state) return;
    take_core(p);
    for (long k = 0; k < max_handles; k++) {
        if (p->handles[k] >= 0) object_release(p->handles[k]);
        p->handles[k] = -1;
    }
    if (p->console_mode_changed) console_set_mode(SQOS_CONSOLE_LINE);
    p->status = status;
    p->state = SQOS_EXITED;
    for (struct process *c = processes; c < processes + max_processes; c++) {
        if (!c->state || c->parent != p->pid) continue;
        if (c->state == SQOS_EXITED) process_reap(c);
        else c->parent = 0;
    }
    if (p->pid == 1) power_off();
    if (p->parent == 0) process_reap(p);
}

/* Frees the slot and region of a process that has ended. */
void process_reap(struct process *p) {
    p->state = 0;
    p->size = 0;
}

/* Ctrl-C: every program started in the foreground ends. */
void interrupt_foreground(void) {
    for (struct process *p = processes; p < processes + max_processes; p++)
        if (p->state && p->state != SQOS_EXITED && p->interruptible) process_end(p, SQOS_STATUS_INTERRUPTED);
}

/* A running program whose place has left its region has crashed (a jump
   to nowhere lands in empty memory, which leads to address 0 and stays
   there). */
static void check_crashes(void) {
    for (long core = 1; core <= core_total; core++) {
        struct process *p = on_core[core];
        if (!p) continue;
        long pc = machine_word(core_pc_word(core));
        if (pc < p->base || pc >= p->base + p->size) process_end(p, SQOS_STATUS_CRASHED);
    }
}

/* Gives free cores to the programs that waited longest for one; when none
   is free, the one that has had its core longest gives it up after a time
   slice. */
void schedule(void) {
    check_crashes();
    for (;;) {
        struct process *next = 0;
        for (struct process *p = processes; p < processes + max_processes; p++)
            if (p->state == SQOS_READY && (!next || p->last_start < next->last_start)) next = p;
        if (!next) return;
        long core = 1;
        while (core <= core_total && on_core[core]) core++;
        if (core > core_total) {
            struct process *oldest = 0;
            for (long k = 1; k <= core_total; k++)
                if (!oldest || on_core[k]->last_start < oldest->last_start) oldest = on_core[k];
            if (!oldest || (long)(clock_now() - (unsigned long)oldest->last_start) < time_slice) return;
            core = oldest->core;
            take_core(oldest);
            oldest->state = SQOS_READY;
        }
        give_core(next, core);
    }
}
