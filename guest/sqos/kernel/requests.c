/* The requests programs make on their request blocks: the console's kinds
   (standard input and output, files, the clock, arguments, exit) and
   sqos's own (<sqos.h>). Every address a program gives must lie in its own
   region; a request that breaks the protocol ends the program as a crash. */
#include <errno.h>
#include <string.h>

#include "kernel.h"

/* What serving a request came to. */
#define served 1
/* must_wait sends no ack and leaves the request word set, so the same request is served again on a
   later round while the program stays blocked. */
#define must_wait 0
/* broken makes serve_process end the program as crashed. */
#define broken (-1)

/* Whether count bytes from address lie in p's region. */
static long inside(struct process *p, long address, long count) {
    /* The test never forms address plus count. With base 0x1000, size 0x100 and count 0x10,
       addresses from 0x1000 up to 0x10F0 pass. A negative count is refused. */
    return count >= 0 && address >= p->base && address <= p->base + p->size - count;
}

/* The zero-terminated string at address of p into out (size bytes): its
   length, -EFAULT outside the region, -ENAMETOOLONG when too long. */
static long take_string(struct process *p, long address, char *out, long size) {
    if (!inside(p, address, 1)) return -EFAULT;
    /* room stops the copy at the region's end. For example, with room 3 and "abc" and no zero byte
       after it, n reaches 3 and the result is -EFAULT. */
    long room = p->base + p->size - address;
    const char *s = (const char *)address;
    /* The terminator is copied too, and the length excludes it. If size bytes are copied without a
       zero, out is left unterminated and the result is -ENAMETOOLONG. */
    for (long n = 0; n < size; n++) {
        if (n >= room) return -EFAULT;
        out[n] = s[n];
        if (!s[n]) return n;
    }
    return -ENAMETOOLONG;
}

/* A path argument resolved against p's directory. */
static long take_path(struct process *p, long address, char *out) {
    char raw[SQOS_PATH_MAX];
    long n = take_string(p, address, raw, SQOS_PATH_MAX);
    if (n < 0) return n;
    /* An empty path is refused with -ENOENT rather than resolving to the directory itself. */
    if (n == 0) return -ENOENT;
    return path_resolve(p->cwd, raw, out);
}

static long handle_object(struct process *p, long handle) {
    /* A handle indexes p->handles, and -1 there marks a closed slot. */
    if (handle < 0 || handle >= max_handles) return -EBADF;
    return p->handles[handle] < 0 ? -EBADF : p->handles[handle];
}

static long new_handle(struct process *p, long object) {
    /* New handles start at 3, keeping 0 to 2 for the standard handles that process_spawn sets.
       When no slot is free, this releases the caller's object, so callers must not release it
       again. */
    for (long k = 3; k < max_handles; k++) {
        if (p->handles[k] < 0) {
            p->handles[k] = object;
            return k;
        }
    }
    object_release(object);
    return -EMFILE;
}

/* ---- Files. */

static long open_file(struct process *p, long path_address, long flags, long temporary) {
    char path[SQOS_PATH_MAX];
    if (!fs) return -EIO;
    long status = 0;
    if (temporary) {
        /* counter is shared by every process and only grows, so each temporary file gets a new
           name. Its digits come out last first: 42 gives "24", and the loop below writes that
           reversed, as "42". */
        static long counter;
        strcpy(path, "/tmp/.temporary-");
        long n = strlen(path), value = ++counter;
        char digits[24];
        long d = 0;
        do {
            digits[d++] = (char)('0' + value % 10);
            value /= 10;
        } while (value);
        while (d) path[n++] = digits[--d];
        path[n] = 0;
        /* A temporary file ignores the caller's flags: it is always opened for reading and
           writing, created and truncated. */
        flags = console_open_read | console_open_write | console_open_create | console_open_truncate;
    } else {
        status = take_path(p, path_address, path);
        if (status < 0) return status;
    }
    long fs_flags = 0;
    if (flags & console_open_read) fs_flags |= SQFS_READ;
    if (flags & console_open_write) fs_flags |= SQFS_WRITE;
    if (flags & console_open_append) fs_flags |= SQFS_APPEND | SQFS_WRITE;
    if (flags & console_open_create) fs_flags |= SQFS_CREATE;
    if (flags & console_open_truncate) fs_flags |= SQFS_TRUNCATE;
    /* The object is taken before the open. On failure it is marked free directly, so that
       object_release never closes a handle the open did not give. */
    long object = object_new(object_file);
    if (object < 0) return object;
    long handle = sqfs_open(fs, path, (int)fs_flags);
    if (handle < 0) {
        objects[object].kind = object_free;
        return handle;
    }
    objects[object].fs_handle = handle;
    if (temporary) {
        /* The path is kept so that the last release unlinks the file. */
        objects[object].temporary = 1;
        strcpy(objects[object].path, path);
    }
    return new_handle(p, object);
}

/* A read or write of the buffer at address through handle: what
   object_read or object_write gives, must_wait turned into -EAGAIN. */
static long transfer(struct process *p, long handle, long address, long count, long writing) {
    long object = handle_object(p, handle);
    if (object < 0) return object;
    /* The handle is checked first, so a bad handle gives -EBADF even when the buffer is also bad. */
    if (!inside(p, address, count)) return -EFAULT;
    return writing ? object_write(object, (const char *)address, count) : object_read(object, (char *)address, count);
}

static long close_handle(struct process *p, long handle) {
    long object = handle_object(p, handle);
    if (object < 0) return object;
    /* The slot is cleared and one reference dropped. The object lives on while other handles, such
       as those given to children, still name it. */
    p->handles[handle] = -1;
    object_release(object);
    return 0;
}

static long seek(struct process *p, long handle, long offset, long whence) {
    long object = handle_object(p, handle);
    if (object < 0) return object;
    /* The console and pipes have no position to move, so seeking on them gives -ESPIPE. */
    if (objects[object].kind != object_file) return -ESPIPE;
    return sqfs_seek(fs, (int)objects[object].fs_handle, offset, (int)whence);
}

/* b is the second path for rename and the output address for stat; the other kinds ignore it. */
static long path_call(struct process *p, long kind, long a, long b) {
    char path[SQOS_PATH_MAX], other[SQOS_PATH_MAX];
    if (!fs) return -EIO;
    long status = take_path(p, a, path);
    if (status < 0) return status;
    if (kind == console_kind_remove) return sqfs_unlink(fs, path);
    if (kind == sqos_kind_mkdir) return sqfs_mkdir(fs, path);
    if (kind == sqos_kind_rmdir) return sqfs_rmdir(fs, path);
    if (kind == console_kind_rename) {
        status = take_path(p, b, other);
        return status < 0 ? status : sqfs_rename(fs, path, other);
    }
    if (kind == sqos_kind_chdir) {
        struct sqfs_stat st;
        status = sqfs_stat(fs, path, &st);
        if (status < 0) return status;
        if (st.kind != SQFS_KIND_DIR) return -ENOTDIR;
        /* The path is already resolved, so cwd stays absolute and tidy. */
        strcpy(p->cwd, path);
        return 0;
    }
    if (kind == sqos_kind_stat) {
        struct sqfs_stat st;
        /* The output is checked before the stat, so a bad address gives -EFAULT without reaching
           the disk. */
        if (!inside(p, b, sizeof(struct sqos_stat))) return -EFAULT;
        status = sqfs_stat(fs, path, &st);
        if (status < 0) return status;
        struct sqos_stat *out = (struct sqos_stat *)b;
        out->kind = st.kind;
        out->size = st.size;
        out->mtime = st.mtime;
        return 0;
    }
    return -ENOSYS;
}

static long read_directory(struct process *p, long path_address, long cursor_address, long entry_address) {
    char path[SQOS_PATH_MAX];
    if (!fs) return -EIO;
    long status = take_path(p, path_address, path);
    if (status < 0) return status;
    if (!inside(p, cursor_address, 8) || !inside(p, entry_address, sizeof(struct sqos_dirent))) return -EFAULT;
    struct sqfs_dirent entry;
    /* The cursor word lives in the program's memory and goes straight to sqfs_readdir. A result of
       zero or less comes back unchanged with no entry written; otherwise the entry is copied and 1
       returned. */
    status = sqfs_readdir(fs, path, (long *)cursor_address, &entry);
    if (status <= 0) return status;
    struct sqos_dirent *out = (struct sqos_dirent *)entry_address;
    out->kind = entry.kind;
    out->size = entry.size;
    out->mtime = entry.mtime;
    strcpy(out->name, entry.name);
    return 1;
}

/* ---- Processes. */

static long spawn(struct process *p, long block_address) {
    /* The block has five words: path, argv, input handle, output handle and flags. */
    if (!inside(p, block_address, 40)) return -EFAULT;
    long *block = (long *)block_address;
    char raw[SQOS_PATH_MAX], path[SQOS_PATH_MAX];
    long n = take_string(p, block[0], raw, SQOS_PATH_MAX);
    if (n < 0) return n;
    if (n == 0) return -ENOENT;
    /* A name without a slash is taken from /bin, and 5 is the length of "/bin/"; other paths
       resolve against cwd. From /home, "ls" gives "/bin/ls" and "./ls" gives "/home/ls". */
    if (!strchr(raw, '/')) {
        if (n + 5 >= SQOS_PATH_MAX) return -ENAMETOOLONG;
        strcpy(path, "/bin/");
        strcat(path, raw);
    } else {
        long status = path_resolve(p->cwd, raw, path);
        if (status < 0) return status;
    }
    /* argv's strings, one after another. */
    static char arguments[argument_bytes];
    long length = 0, argc = 0;
    long vector = block[1];
    for (;; argc++) {
        /* Each argv word is checked to be in the region before it is read, and a zero word ends
           the list. */
        if (!inside(p, vector + 8 * argc, 8)) return -EFAULT;
        long s = *(long *)(vector + 8 * argc);
        if (!s) break;
        if (argc == max_arguments) return -E2BIG;
        long k = take_string(p, s, arguments + length, argument_bytes - length);
        /* Text that overflows the buffer is reported as -E2BIG. Adding k + 1 keeps each string's
           terminator, so "ls" takes 3 bytes. */
        if (k == -ENAMETOOLONG) return -E2BIG;
        if (k < 0) return k;
        length += k + 1;
    }
    /* A negative handle means the caller's standard input (0) or output (1). */
    long in = block[2] < 0 ? 0 : block[2], out = block[3] < 0 ? 1 : block[3];
    long in_object = handle_object(p, in), out_object = handle_object(p, out);
    if (in_object < 0) return in_object;
    if (out_object < 0) return out_object;
    return process_spawn(p, path, arguments, length, argc, in_object, out_object, block[4]);
}

/* wait: a child that has ended, 0 (nohang) or must_wait while one may
   still end, -ECHILD when none can. */
static long wait_child(struct process *p, long pid, long status_address, long nohang, long *result) {
    /* any records whether a matching child still lives, which separates waiting from -ECHILD. */
    long any = 0;
    if (status_address && !inside(p, status_address, 8)) {
        *result = -EFAULT;
        return served;
    }
    for (struct process *c = processes; c < processes + max_processes; c++) {
        /* A pid of -1 matches any child. */
        if (!c->state || c->parent != p->pid || (pid != -1 && c->pid != pid)) continue;
        if (c->state == SQOS_EXITED) {
            if (status_address) *(long *)status_address = c->status;
            *result = c->pid;
            /* Reaping here frees the slot, so the same child can be waited for only once. */
            process_reap(c);
            return served;
        }
        any = 1;
    }
    if (!any) {
        *result = -ECHILD;
        return served;
    }
    if (nohang) {
        *result = 0;
        return served;
    }
    return must_wait;
}

/* index counts live slots in table order, not pids. Past the last one it returns 0, which ends a
   caller's walk. */
static long process_entry(long index, long address) {
    struct process *found = 0;
    for (struct process *c = processes; c < processes + max_processes && !found; c++)
        if (c->state && index-- == 0) found = c;
    if (!found) return 0;
    struct sqos_process *out = (struct sqos_process *)address;
    out->pid = found->pid;
    out->parent = found->parent;
    out->state = found->state;
    out->core = found->core;
    out->memory = found->size;
    unsigned long cpu = (unsigned long)found->cpu;
    /* For a process on a core, the current burst since last_start is added to the stored cpu time. */
    if (found->core >= 0) cpu += clock_now() - (unsigned long)found->last_start;
    /* The same divisor gives uptime_ms in system_figures. */
    out->cpu_ms = (long)(cpu / 4294967);
    out->background = found->background;
    strcpy(out->name, found->name);
    return 1;
}

static long system_figures(long address) {
    struct sqos_system *s = (struct sqos_system *)address;
    long used = 0, count = 0;
    for (struct process *c = processes; c < processes + max_processes; c++) {
        if (!c->state) continue;
        used += c->size;
        count++;
    }
    s->cores = core_total;
    s->memory_total = user_memory_end - user_memory_start;
    /* Every slot with a state counts, so exited children not yet reaped still count as using
       memory. */
    s->memory_free = s->memory_total - used;
    s->processes = count;
    s->uptime_ms = (long)(clock_now() / 4294967);
    return 0;
}

/* The program's arguments into the area its block offers: argv's pointers
   from the area's start, the strings after them. */
static long lay_out_arguments(struct process *p, long block_address) {
    /* The block holds argc and argv, both written back here, then the offered area and its size. */
    if (!inside(p, block_address, 32)) return broken;
    long *block = (long *)block_address;
    long area = block[2], size = block[3];
    long need = 8 * (p->argc + 1) + p->argument_length;
    /* When the area is too small, the request is served with the block left unchanged. */
    if (!inside(p, area, size) || need > size) return served;
    long *vector = (long *)area;
    char *text = (char *)(area + 8 * (p->argc + 1));
    memcpy(text, p->arguments, p->argument_length);
    for (long k = 0; k < p->argc; k++) {
        /* Each pointer points into the program's own copy of the zero-separated strings. */
        vector[k] = (long)text;
        text += strlen(text) + 1;
    }
    vector[p->argc] = 0;
    block[0] = p->argc;
    block[1] = area;
    return served;
}

/* Bytes to standard output for a byte or string request: all of them (the
   program waits meanwhile when they go to a full pipe). */
static long put_output(struct process *p, const char *bytes, long count) {
    long object = handle_object(p, 1);
    if (object < 0) return served; /* closed: the bytes go nowhere */
    /* p->done keeps progress across rounds. With 10 bytes and a pipe that takes 6, the request
       waits with done at 6 and writes the other 4 on a later round; done goes back to 0 once
       served. */
    while (p->done < count) {
        long n = object_write(object, bytes + p->done, count - p->done);
        if (n == -EAGAIN) return must_wait;
        /* Any other error, such as -EPIPE from a pipe with no readers, drops the remaining bytes. */
        if (n < 0) break;
        p->done += n;
    }
    p->done = 0;
    return served;
}

/* The rest of the kinds, whose block holds three arguments; the answer
   goes into the operand word. */
static long serve_block(struct process *p, long kind, long *answer, long address) {
    /* time and getpid read no block, so their address is not checked. */
    if (kind == console_kind_time) {
        *answer = kernel_seconds();
        return served;
    }
    if (kind == sqos_kind_getpid) {
        *answer = p->pid;
        return served;
    }
    /* The block is three words. */
    if (!inside(p, address, 24)) return broken;
    long *a = (long *)address;
    long result = -ENOSYS;
    if (kind == console_kind_open) result = open_file(p, a[0], a[1], 0);
    else if (kind == console_kind_temporary) result = open_file(p, 0, 0, 1);
    else if (kind == console_kind_close) result = close_handle(p, a[0]);
    else if (kind == sqos_kind_handle_is_console) {
        result = handle_object(p, a[0]);
        /* The result is 1 for the console and 0 for any other object. */
        if (result >= 0) result = objects[result].kind == object_console;
    }
    else if (kind == console_kind_file_read || kind == sqos_kind_handle_read ||
             kind == console_kind_file_write || kind == sqos_kind_handle_write) {
        long writing = kind == console_kind_file_write || kind == sqos_kind_handle_write;
        result = transfer(p, a[0], a[1], a[2], writing);
        /* Only these kinds wait on -EAGAIN; read_nowait hands -EAGAIN back to the program. */
        if (result == -EAGAIN) return must_wait;
    } else if (kind == sqos_kind_read_nowait) {
        result = transfer(p, 0, a[0], a[1], 0);
    } else if (kind == console_kind_seek) result = seek(p, a[0], a[1], a[2]);
    else if (kind == console_kind_remove || kind == console_kind_rename || kind == sqos_kind_mkdir ||
             kind == sqos_kind_rmdir || kind == sqos_kind_chdir || kind == sqos_kind_stat)
        result = path_call(p, kind, a[0], a[1]);
    else if (kind == sqos_kind_readdir) result = read_directory(p, a[0], a[1], a[2]);
    else if (kind == sqos_kind_getcwd) {
        long n = strlen(p->cwd);
        if (!inside(p, a[0], a[1])) result = -EFAULT;
        else if (n >= a[1]) result = -ERANGE;
        else {
            strcpy((char *)a[0], p->cwd);
            result = n;
        }
    } else if (kind == sqos_kind_statfs) {
        struct sqfs_statfs st;
        if (!inside(p, a[0], sizeof(struct sqos_statfs))) result = -EFAULT;
        else if (!fs) result = -EIO;
        else if ((result = sqfs_statfs(fs, &st)) == 0) {
            struct sqos_statfs *out = (struct sqos_statfs *)a[0];
            out->block_size = st.block_size;
            out->total_blocks = st.total_blocks;
            out->free_blocks = st.free_blocks;
        }
    } else if (kind == sqos_kind_spawn) result = spawn(p, a[0]);
    else if (kind == sqos_kind_wait) {
        if (wait_child(p, a[0], a[1], a[2], &result) == must_wait) return must_wait;
    } else if (kind == sqos_kind_kill) {
        struct process *target = process_of(a[0]);
        if (!target || target->state == SQOS_EXITED) result = -ESRCH;
        else if (target->pid == 1) result = -EPERM;
        else {
            process_end(target, SQOS_STATUS_KILLED);
            result = 0;
        }
    } else if (kind == sqos_kind_processes) {
        result = inside(p, a[1], sizeof(struct sqos_process)) ? process_entry(a[0], a[1]) : -EFAULT;
    } else if (kind == sqos_kind_pipe) {
        long r, w;
        if (!inside(p, a[0], 16)) result = -EFAULT;
        else if ((result = pipe_open(&r, &w)) == 0) {
            long hr = new_handle(p, r);
            long hw = hr < 0 ? hr : new_handle(p, w);
            if (hr < 0) object_release(w);
            if (hw < 0 && hr >= 0) close_handle(p, hr);
            if (hw < 0) result = hw;
            else {
                ((long *)a[0])[0] = hr;
                ((long *)a[0])[1] = hw;
            }
        }
    } else if (kind == sqos_kind_console) {
        struct sqos_console info;
        if (a[1] && !inside(p, a[1], sizeof info)) result = -EFAULT;
        else if (a[0] < -1 || a[0] > SQOS_CONSOLE_SCREEN) result = -EINVAL;
        else {
            console_info(&info);
            if (a[0] >= 0) {
                console_set_mode(a[0]);
                /* A mode other than line is remembered so that process_end puts line mode back. */
                p->console_mode_changed = a[0] != SQOS_CONSOLE_LINE;
            }
            if (a[1]) memcpy((void *)a[1], &info, sizeof info);
            result = 0;
        }
    } else if (kind == sqos_kind_sleep) {
        /* The deadline is set on the first round and kept in p->wake, where 0 means unset. The
           signed difference keeps the comparison right when the clock wraps. */
        if (!p->wake) p->wake = (long)(clock_now() + (unsigned long)(a[0] < 0 ? 0 : a[0]) * 4294967);
        if ((long)(clock_now() - (unsigned long)p->wake) < 0) return must_wait;
        p->wake = 0;
        result = 0;
    } else if (kind == sqos_kind_system) {
        result = inside(p, a[0], sizeof(struct sqos_system)) ? system_figures(a[0]) : -EFAULT;
    }
    *answer = result;
    return served;
}

/* One request, at record: served, must_wait or broken. */
static long serve(struct process *p, long record) {
    /* The record's first word is 1 while a request is pending, the second holds the kind, and the
       operand sits at byte 16. */
    long kind = ((long *)record)[1];
    long *operand = (long *)(record + 16);
    if (kind == console_kind_byte) {
        char byte = (char)*operand;
        return put_output(p, &byte, 1);
    }
    if (kind == console_kind_string) {
        long at = *operand;
        if (!inside(p, at, 1)) return broken;
        long room = p->base + p->size - at, n = 0;
        const char *s = (const char *)at;
        while (n < room && s[n]) n++;
        return put_output(p, s, n);
    }
    if (kind == console_kind_exit) {
        /* Only the low 8 bits of the status are kept: 257 ends the program with 1. */
        process_end(p, *operand & 0xFF);
        return served;
    }
    if (kind == console_kind_read) {
        long buffer = *operand;
        if (!inside(p, buffer, console_read_size)) return broken;
        long object = handle_object(p, 0);
        /* A closed standard input reads as 0 bytes. */
        long n = object < 0 ? 0 : object_read(object, (char *)buffer, console_read_size);
        if (n == -EAGAIN) return must_wait;
        *operand = n < 0 ? 0 : n;
        return served;
    }
    if (kind == console_kind_arguments) return lay_out_arguments(p, *operand);
    return serve_block(p, kind, operand, *operand);
}

static void serve_process(struct process *p) {
    long request = machine_word(p->request);
    /* Every look counts a round: a program that found its request gone
       from the word waits for the next round to read its ack. */
    machine_word(p->request + 8) += 1;
    if (!request) return;
    /* The request word holds the record's address plus console_request_tag. As an unsigned value,
       a word below the tag wraps to a large number and fails the size test. */
    unsigned long record = (unsigned long)(request - console_request_tag);
    long status;
    if (record >= guest_memory_size || !inside(p, (long)record, 48) || ((long *)record)[0] != 1) status = broken;
    else {
        /* Requests that may take the disk a while: the program waits off
           its core, which another can use meanwhile. */
        long kind = ((long *)record)[1];
        /* The program leaves its core before the slow work so another program can run there. File
           reads and writes count as slow only above 4096 bytes. */
        if (kind == sqos_kind_spawn || kind == console_kind_open || kind == console_kind_close ||
            kind == console_kind_remove || kind == console_kind_rename || kind == sqos_kind_mkdir ||
            kind == sqos_kind_rmdir || ((kind == console_kind_file_read || kind == console_kind_file_write) &&
                                        ((long *)((long *)record)[2])[2] > 4096))
            process_block(p);
        status = serve(p, (long)record);
    }
    if (status == broken) {
        process_end(p, SQOS_STATUS_CRASHED);
        return;
    }
    if (status == must_wait) {
        /* A program already blocked stays blocked; one still on its core loses it here. */
        if (p->state == SQOS_RUNNING || p->state == SQOS_READY) process_block(p);
        return;
    }
    /* A program that ended while being served, for example by exit, gets no ack. */
    if (p->state == SQOS_EXITED || !p->state) return;
    /* The ack first, then the request word, then the round: a program that
       sees either of the last two sees its ack. */
    ((long *)record)[0] = 0;
    machine_word(p->request) = 0;
    machine_word(p->request + 8) += 1;
    /* A blocked program becomes ready again, for schedule to give it a core. */
    process_unblock(p);
}

void serve_requests(void) {
    /* Only running and blocked programs are looked at; ready ones wait until they have a core. */
    for (struct process *p = processes; p < processes + max_processes; p++)
        if (p->state == SQOS_RUNNING || p->state == SQOS_BLOCKED) serve_process(p);
}
