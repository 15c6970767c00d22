/* Processes: loading program files into regions of memory, giving them
   cores and taking them back, and their ends. */
#include <errno.h>
#include <string.h>
#include <stdio.h>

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

/* Programs as unpacked from their files, kept for the next start: the
   disk gives a byte per command, so a second start of a program costs a
   copy instead. A kept program is its header's words, its relocation
   offsets (words) and its image; they go one after another into the
   cache's area, which starts again empty when it is full. */
#define cache_start 0x04000000L
#define cache_end 0x0C000000L
#define cache_entries 128

struct cached_program {
    long inode, mtime, size;
    long *header;      /* program_header_words words */
    long *relocations; /* header[program_header_relocations] offsets */
    char *image;
};

static struct cached_program cache[cache_entries];
static long cache_used, cache_top = cache_start;

static long cache_take(long bytes) {
    long at = cache_top;
    cache_top += (bytes + 7) / 8 * 8;
    return at;
}

/* Unpacks count bytes of packed image (see program_format.h) into out:
   0, or -ENOEXEC when the tokens do not make exactly count bytes. Copies
   from 8 or more bytes back go a word at a time. */
static long unpack_image(const unsigned char *in, long in_size, char *out, long count) {
    const unsigned char *end = in + in_size;
    char *at = out, *out_end = out + count;
    while (in < end) {
        long c = *in++;
        if (c < 0x80) {
            long n = c + 1;
            if (n > end - in || n > out_end - at) return -ENOEXEC;
            memcpy(at, in, n);
            in += n;
            at += n;
            continue;
        }
        if (end - in < 2) return -ENOEXEC;
        long n = c - 0x80 + program_copy_min, distance = ((long)in[0] << 7 << 1) + in[1];
        in += 2;
        if (distance == 0 || distance > at - out || n > out_end - at) return -ENOEXEC;
        const char *from = at - distance;
        if (distance >= 8) {
            for (; n >= 8; n -= 8, at += 8, from += 8) *(long *)at = *(const long *)from;
        } else if (distance == 1 && *from == 0) {
            for (; n >= 8; n -= 8, at += 8) *(long *)at = 0;
        }
        while (n-- > 0) *at++ = *from++;
    }
    return at == out_end ? 0 : -ENOEXEC;
}

/* Reads count relocation offsets from the packed bytes, which they must
   fill exactly: 0, or -ENOEXEC. Each must leave its word inside the
   image. */
static long unpack_relocations(const unsigned char *in, long in_size, long *out, long count, long image) {
    const unsigned char *end = in + in_size;
    long next = 0;
    for (long k = 0; k < count; k++) {
        long delta = 0, digits = 0, b;
        do {
            if (in == end || ++digits > 5) return -ENOEXEC;
            b = *in++;
            delta = (delta << 7) + (b >= 0x80 ? b - 0x80 : b);
        } while (b >= 0x80);
        long offset = next + delta;
        if (offset > image - 8) return -ENOEXEC;
        out[k] = offset;
        next = offset + 8;
    }
    return in == end ? 0 : -ENOEXEC;
}

/* The program file st describes, read, checked and unpacked: into *kept,
   or an error (-ENOEXEC for a file that is not a well-formed program). */
static long program_file(const char *path, struct sqfs_stat *st, struct cached_program **kept) {
    for (struct cached_program *c = cache; c < cache + cache_used; c++) {
        if (c->inode == st->inode && c->mtime == st->mtime && c->size == st->size) {
            *kept = c;
            return 0;
        }
    }
    if (st->size < program_header_bytes) return -ENOEXEC;
    int handle = sqfs_open(fs, path, SQFS_READ);
    if (handle < 0) return handle;
    long header[program_header_words];
    long status = sqfs_read(fs, handle, header, program_header_bytes);
    long image = header[program_header_image_size], relocations = header[program_header_relocations];
    long packed = header[program_header_packed_size];
    if (status == program_header_bytes &&
        (header[program_header_magic] != program_magic || header[program_header_version] != program_format_version ||
         image <= 0 || image > user_memory_end - user_memory_start || relocations < 0 || relocations > image / 8 ||
         packed < 0 || packed > st->size - program_header_bytes || header[program_header_entry] < 0 ||
         header[program_header_entry] >= image || header[program_header_request] < 0 ||
         header[program_header_request] > image - program_request_bytes || header[program_header_parameters] < 0 ||
         header[program_header_parameters] > image - program_parameter_bytes))
        status = -ENOEXEC;
    else if (status >= 0)
        status = status == program_header_bytes ? 0 : -ENOEXEC;
    long rest = st->size - program_header_bytes;
    long need = program_header_bytes + 8 * relocations + image + rest;
    if (status >= 0 && need > cache_end - cache_start) status = -ENOMEM;
    if (status < 0) {
        sqfs_close(fs, handle);
        return status;
    }
    if (cache_top + need > cache_end || cache_used == cache_entries) {
        cache_used = 0;
        cache_top = cache_start;
    }
    long top = cache_top;
    struct cached_program *c = &cache[cache_used];
    c->header = (long *)cache_take(program_header_bytes);
    memcpy(c->header, header, program_header_bytes);
    c->relocations = (long *)cache_take(8 * relocations);
    c->image = (char *)cache_take(image);
    /* The packed bytes go last, where the next program will go. */
    unsigned char *file = (unsigned char *)cache_top;
    /* In pieces, taking keys between them: the key register holds one, and
       the disk is slow. */
    long n = 0;
    while (n < rest) {
        long piece = rest - n < 4096 ? rest - n : 4096;
        long got = sqfs_read(fs, handle, file + n, piece);
        if (got < 0) status = got;
        if (got <= 0) break;
        n += got;
        console_poll();
    }
    sqfs_close(fs, handle);
    if (status == 0 && n != rest) status = -EIO;
    if (status == 0) status = unpack_image(file, packed, c->image, image);
    if (status == 0) status = unpack_relocations(file + packed, rest - packed, c->relocations, relocations, image);
    if (status < 0) {
        cache_top = top;
        return status;
    }
    c->inode = st->inode;
    c->mtime = st->mtime;
    c->size = st->size;
    cache_used++;
    *kept = c;
    return 0;
}

/* Loads the program file at path into a new region of p: 0, or an error. */
static long load(struct process *p, const char *path) {
    struct sqfs_stat st;
    long status = sqfs_stat(fs, path, &st);
    if (status < 0) return status;
    if (st.kind != SQFS_KIND_FILE) return -EACCES;
    struct cached_program *c;
    status = program_file(path, &st, &c);
    if (status < 0) return status;
    long *header = c->header;
    long image = header[program_header_image_size];
    long size = (image + region_room + region_alignment - 1) / region_alignment * region_alignment;
    long base = find_region(size);
    if (!base) return -ENOMEM;
    memcpy((void *)base, c->image, image);
    long *offset = c->relocations, *end = offset + header[program_header_relocations];
    for (; offset < end; offset++) *(long *)(base + *offset) += base;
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
    if (p->pid == 1) {
        if (status == SQOS_STATUS_CRASHED) console_print("sqos: the first shell crashed\n");
        power_off();
    }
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
        if (pc < p->base || pc >= p->base + p->size) {
            char text[160];
            sprintf(text, "sqos: %s (pid %ld) ran at %#lx, outside its memory\n", p->name, p->pid, pc);
            console_print(text);
            process_end(p, SQOS_STATUS_CRASHED);
        }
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
