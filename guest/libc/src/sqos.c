/* sqos's services (see <sqos.h>): each a request on the program's request
   block. Without --os there is no system to ask. */
#include <errno.h>
#include <machine.h>
#include <sqos.h>

/* Takes a request kind and the address of its argument words; every service below reaches it
   through call. */
long __sq_host(long kind, long *block);

/* Packs up to three arguments into a block in its own frame, so the block exists only while the
   request runs; unused slots go as 0. Without __SQOS__ every service gets -ENOSYS instead, a
   negative errno value that the int-returning wrappers keep through their casts. */
static long call(long kind, long a, long b, long c) {
#ifdef __SQOS__
    long block[3];
    block[0] = a;
    block[1] = b;
    block[2] = c;
    return __sq_host(kind, block);
#else
    (void)kind, (void)a, (void)b, (void)c;
    return -ENOSYS;
#endif
}

int sqos_mkdir(const char *path) { return (int)call(sqos_kind_mkdir, (long)path, 0, 0); }
int sqos_rmdir(const char *path) { return (int)call(sqos_kind_rmdir, (long)path, 0, 0); }
int sqos_stat(const char *path, struct sqos_stat *st) { return (int)call(sqos_kind_stat, (long)path, (long)st, 0); }
int sqos_readdir(const char *path, long *cursor, struct sqos_dirent *entry) {
    return (int)call(sqos_kind_readdir, (long)path, (long)cursor, (long)entry);
}
int sqos_chdir(const char *path) { return (int)call(sqos_kind_chdir, (long)path, 0, 0); }
int sqos_getcwd(char *buffer, long size) { return (int)call(sqos_kind_getcwd, (long)buffer, size, 0); }
int sqos_statfs(struct sqos_statfs *st) { return (int)call(sqos_kind_statfs, (long)st, 0, 0); }

/* Five arguments are more than call's block holds, so they get a block of their own and only its
   address travels, as the first argument. */
long sqos_spawn(const char *path, char *const argv[], long in, long out, long flags) {
    long block[5];
    block[0] = (long)path;
    block[1] = (long)argv;
    block[2] = in;
    block[3] = out;
    block[4] = flags;
    return call(sqos_kind_spawn, (long)block, 0, 0);
}
long sqos_wait(long pid, long *status) { return call(sqos_kind_wait, pid, (long)status, 0); }
/* Differs from sqos_wait only in the third word, 1 rather than 0. */
long sqos_wait_nohang(long pid, long *status) { return call(sqos_kind_wait, pid, (long)status, 1); }
int sqos_kill(long pid) { return (int)call(sqos_kind_kill, pid, 0, 0); }
int sqos_processes(long index, struct sqos_process *p) { return (int)call(sqos_kind_processes, index, (long)p, 0); }
long sqos_getpid(void) { return call(sqos_kind_getpid, 0, 0, 0); }

int sqos_pipe(long handles[2]) { return (int)call(sqos_kind_pipe, (long)handles, 0, 0); }
/* Opening and closing use the console request kinds, the same ones stdio's file streams send. */
long sqos_open(const char *path, long flags) { return call(console_kind_open, (long)path, flags, 0); }
int sqos_close(long handle) { return (int)call(console_kind_close, handle, 0, 0); }
int sqos_handle_is_console(long handle) { return (int)call(sqos_kind_handle_is_console, handle, 0, 0); }
/* The status comes back as a long with no cast, unlike the int wrappers, so byte counts are not
   narrowed. */
long sqos_read(long handle, void *buffer, long count) {
    return call(sqos_kind_handle_read, handle, (long)buffer, count);
}
long sqos_write(long handle, const void *buffer, long count) {
    return call(sqos_kind_handle_write, handle, (long)buffer, count);
}

int sqos_console(long mode, struct sqos_console *info) { return (int)call(sqos_kind_console, mode, (long)info, 0); }
long sqos_read_nowait(void *buffer, long count) { return call(sqos_kind_read_nowait, (long)buffer, count, 0); }
int sqos_sleep(long milliseconds) { return (int)call(sqos_kind_sleep, milliseconds, 0, 0); }
int sqos_system(struct sqos_system *s) { return (int)call(sqos_kind_system, (long)s, 0, 0); }
