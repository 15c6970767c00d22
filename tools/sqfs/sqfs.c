/* sqfs: makes, reads and changes sqfs images (a guest's disk 1) on the
   host, with the guest's own file system code. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "guest/sqos/fs/sqfs.h"

/* Printed to stdout for --help or -h, and to stderr with exit status 2 when the command line
   matches no command. */
static const char usage[] =
    "usage: sqfs COMMAND IMAGE [ARGUMENTS]\n"
    "  sqfs mkfs IMAGE SIZE             make an empty file system of SIZE bytes (512K, 64M, 1048576:\n"
    "                                   64K to 128M; K and M are 1024 and 1048576)\n"
    "  sqfs ls IMAGE [PATH]             list a directory (or one file): kind, size, time, name\n"
    "  sqfs put IMAGE HOSTFILE PATH     copy a host file in (into PATH, or into directory PATH)\n"
    "  sqfs get IMAGE PATH [HOSTFILE|-] copy a file out (to PATH's name here, HOSTFILE, or - standard output)\n"
    "  sqfs rm IMAGE PATH               remove a file or an empty directory\n"
    "  sqfs mkdir IMAGE PATH            make a directory\n"
    "  sqfs fsck IMAGE                  check the image: status 0 when consistent, else a line per problem\n"
    "Paths inside the image start at its root ('/' optional). A change is whole or absent even if\n"
    "sqfs is killed while it works.\n";

/* Prints "sqfs: what: message" and returns 1, so callers can return it directly or pass it on as a
   result. */
static int fail(const char *what, const char *message) {
    fprintf(stderr, "sqfs: %s: %s\n", what, message);
    return 1;
}

/* The device's block reader. context points at the image's file descriptor. The offset is widened
   to off_t before the multiply, and anything short of a whole block is reported as SQFS_EIO. */
static int image_read(void *context, uint32_t block, unsigned char *data) {
    int fd = *(int *)context;
    ssize_t n = pread(fd, data, SQFS_BLOCK_SIZE, (off_t)block * SQFS_BLOCK_SIZE);
    return n == SQFS_BLOCK_SIZE ? 0 : SQFS_EIO;
}

static int image_write(void *context, uint32_t block, const unsigned char *data) {
    int fd = *(int *)context;
    ssize_t n = pwrite(fd, data, SQFS_BLOCK_SIZE, (off_t)block * SQFS_BLOCK_SIZE);
    return n == SQFS_BLOCK_SIZE ? 0 : SQFS_EIO;
}

/* A commit's flush waits for the written data to reach the disk via fdatasync; any failure becomes
   SQFS_EIO. */
static int image_flush(void *context) { return fdatasync(*(int *)context) == 0 ? 0 : SQFS_EIO; }

static int64_t wall_clock(void) { return (int64_t)time(NULL); }

/* Ties a host file to the file system code. device.context points at this struct's own fd field,
   so the struct must stay in place from open_image until the file is closed. */
struct image {
    int fd;
    struct sqfs_device device;
    struct sqfs *fs;
};

/* Opens the image file as a device; 1 with a message when it cannot. */
static int open_image(struct image *image, const char *path) {
    struct stat st;
    image->fd = open(path, O_RDWR);
    if (image->fd < 0) return fail(path, strerror(errno));
    if (fstat(image->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(image->fd);
        return fail(path, "not a regular file");
    }
    image->device.context = &image->fd;
    image->device.read_block = image_read;
    image->device.write_block = image_write;
    image->device.flush = image_flush;
    /* A larger file is used up to the largest file system. */
    image->device.block_count =
        (uint32_t)(st.st_size / SQFS_BLOCK_SIZE > SQFS_MAX_BLOCKS ? SQFS_MAX_BLOCKS : st.st_size / SQFS_BLOCK_SIZE);
    return 0;
}

/* Opens and mounts the image. On failure it closes the descriptor and returns 1 after printing,
   with a hint toward fsck for SQFS_ECORRUPT. */
static int mount_image(struct image *image, const char *path) {
    int status;
    if (open_image(image, path)) return 1;
    status = sqfs_mount(&image->fs, &image->device, wall_clock, 256);
    if (status < 0) {
        close(image->fd);
        if (status == SQFS_ECORRUPT) return fail(path, "not an sqfs image, or a damaged one (sqfs fsck tells more)");
        return fail(path, sqfs_strerror(status));
    }
    return 0;
}

/* Unmounts; 1 when the last commit failed. */
static int unmount_image(struct image *image, const char *path, int result) {
    int status = sqfs_unmount(image->fs);
    close(image->fd);
    if (status < 0 && result == 0) return fail(path, sqfs_strerror(status));
    return result;
}

/* "64M", "512K", "1048576": bytes, or -1. */
static long parse_size(const char *text) {
    char *end;
    long value;
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno || end == text || value < 0) return -1;
    if ((*end == 'K' || *end == 'k') && value < (1L << 40)) value *= 1024, end++;
    else if ((*end == 'M' || *end == 'm') && value < (1L << 30)) value *= 1024 * 1024, end++;
    if (*end == 'B' || *end == 'b') end++;
    return *end ? -1 : value;
}

/* Creates or truncates the host file to the requested size, rounded down to whole blocks. It then
   formats that file directly with sqfs_mkfs, without mounting it. An existing non-regular path is
   refused before open can truncate it. */
static int command_mkfs(const char *path, const char *size_text) {
    long size = parse_size(size_text);
    struct image image;
    struct stat st;
    int status;
    if (size < 0) return fail(size_text, "not a size (a number of bytes, or with K or M)");
    /* The block limit is cast to long before the multiply so the upper bound is computed in long. */
    if (size < SQFS_MIN_BLOCKS * SQFS_BLOCK_SIZE || size > (long)SQFS_MAX_BLOCKS * SQFS_BLOCK_SIZE)
        return fail(size_text, "the size must be from 64K to 128M");
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return fail(path, "not a regular file");
    image.fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (image.fd < 0) return fail(path, strerror(errno));
    if (ftruncate(image.fd, size / SQFS_BLOCK_SIZE * SQFS_BLOCK_SIZE) != 0) {
        close(image.fd);
        return fail(path, strerror(errno));
    }
    image.device.context = &image.fd;
    image.device.read_block = image_read;
    image.device.write_block = image_write;
    image.device.flush = image_flush;
    image.device.block_count = (uint32_t)(size / SQFS_BLOCK_SIZE);
    status = sqfs_mkfs(&image.device, wall_clock());
    close(image.fd);
    return status < 0 ? fail(path, sqfs_strerror(status)) : 0;
}

/* Prints one listing line: 'd' or '-', the size padded to 10 columns, the modification time in
   UTC, and the name. Directories get a trailing slash. */
static void print_entry(const char *name, int kind, int64_t size, int64_t mtime) {
    time_t when = (time_t)mtime;
    struct tm tm;
    char stamp[32];
    gmtime_r(&when, &tm);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    printf("%c %10lld %s %s%s\n", kind == SQFS_KIND_DIR ? 'd' : '-', (long long)size, stamp, name,
           kind == SQFS_KIND_DIR ? "/" : "");
}

static int by_name(const void *a, const void *b) {
    return strcmp(((const struct sqfs_dirent *)a)->name, ((const struct sqfs_dirent *)b)->name);
}

/* A path that is not a directory prints just its own line, named as given. A directory's entries
   are collected in full, then sorted by name and printed. Nothing is printed if reading stopped
   with an error. */
static int command_ls(const char *image_path, const char *path) {
    struct image image;
    struct sqfs_stat st;
    struct sqfs_dirent *entries = NULL;
    long count = 0, capacity = 0, cursor = 0;
    int status;
    if (mount_image(&image, image_path)) return 1;
    status = sqfs_stat(image.fs, path, &st);
    if (status < 0) return unmount_image(&image, image_path, fail(path, sqfs_strerror(status)));
    if (st.kind != SQFS_KIND_DIR) {
        print_entry(path, st.kind, st.size, st.mtime);
        return unmount_image(&image, image_path, 0);
    }
    for (;;) {
        /* A free slot is guaranteed before sqfs_readdir writes into entries[count]. Capacity grows
           from 0 to 16, then 48, then 112, and so on. */
        if (count == capacity) {
            struct sqfs_dirent *grown = realloc(entries, (size_t)(capacity = capacity * 2 + 16) * sizeof *entries);
            if (!grown) {
                free(entries);
                return unmount_image(&image, image_path, fail(path, "out of memory"));
            }
            entries = grown;
        }
        status = sqfs_readdir(image.fs, path, &cursor, &entries[count]);
        /* A positive status is one entry read; 0 ends the listing; a negative status is an error
           reported below. */
        if (status <= 0) break;
        count++;
    }
    if (status == 0) {
        qsort(entries, (size_t)count, sizeof *entries, by_name);
        for (long i = 0; i < count; i++) print_entry(entries[i].name, entries[i].kind, entries[i].size, entries[i].mtime);
    }
    free(entries);
    return unmount_image(&image, image_path, status < 0 ? fail(path, sqfs_strerror(status)) : 0);
}

static const char *base_name(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* The host file's bytes (malloc'd), or NULL with a message. */
static char *read_host_file(const char *path, long *size) {
    struct stat st;
    FILE *f;
    char *data;
    if (stat(path, &st) != 0) return fail(path, strerror(errno)), NULL;
    if (S_ISDIR(st.st_mode)) return fail(path, "is a directory"), NULL;
    f = fopen(path, "rb");
    if (!f) return fail(path, strerror(errno)), NULL;
    data = malloc((size_t)st.st_size + 1);
    if (!data) {
        fclose(f);
        return fail(path, "out of memory"), NULL;
    }
    *size = (long)fread(data, 1, (size_t)st.st_size, f);
    if (ferror(f) || *size != (long)st.st_size) {
        fclose(f);
        free(data);
        return fail(path, "cannot be read"), NULL;
    }
    fclose(f);
    return data;
}

/* Writes the data to a file beside target and renames it over target, so
   that target is never partly written; on failure the new file goes. */
static int put_file(struct sqfs *fs, const char *target, const char *data, long size) {
    static const char temporary_name[] = ".sqfs-put";
    char temporary[1024];
    const char *slash = strrchr(target, '/');
    long dir_length = slash ? (long)(slash - target) + 1 : 0;
    long done = 0;
    int handle, status;
    /* sizeof temporary_name counts its terminating NUL, so the check leaves room for the whole
       string. */
    if (dir_length + (long)sizeof temporary_name > (long)sizeof temporary) return SQFS_ENAMETOOLONG;
    memcpy(temporary, target, (size_t)dir_length);
    strcpy(temporary + dir_length, temporary_name);
    handle = sqfs_open(fs, temporary, SQFS_WRITE | SQFS_CREATE | SQFS_TRUNCATE);
    if (handle < 0) return handle;
    while (done < size) {
        long n = sqfs_write(fs, handle, data + done, size - done);
        if (n < 0) break;
        done += n;
    }
    status = sqfs_close(fs, handle);
    if (done < size && status == 0) status = SQFS_ENOSPC;
    if (status == 0) status = sqfs_rename(fs, temporary, target);
    if (status < 0) sqfs_unlink(fs, temporary);
    return status;
}

/* When PATH names an existing directory, the target becomes PATH/host-file-name; otherwise PATH is
   the target itself. The +2 in the length check covers that '/' and the terminating NUL. */
static int command_put(const char *image_path, const char *host_path, const char *path) {
    struct image image;
    struct sqfs_stat st;
    char target[1024];
    long size = 0;
    int status;
    char *data = read_host_file(host_path, &size);
    if (!data) return 1;
    if (mount_image(&image, image_path)) {
        free(data);
        return 1;
    }
    if (strlen(path) + strlen(base_name(host_path)) + 2 > sizeof target) {
        status = SQFS_ENAMETOOLONG;
    } else {
        strcpy(target, path);
        /* Into a directory, under the host file's name. */
        if (sqfs_stat(image.fs, path, &st) == 0 && st.kind == SQFS_KIND_DIR) {
            strcat(target, "/");
            strcat(target, base_name(host_path));
        }
        status = put_file(image.fs, target, data, size);
    }
    free(data);
    return unmount_image(&image, image_path, status < 0 ? fail(path, sqfs_strerror(status)) : 0);
}

/* Without HOSTFILE, the file lands in the current directory under its in-image name; "-" writes to
   standard output. Data is copied in 16384-byte chunks until sqfs_read returns 0 or fwrite comes
   up short. */
static int command_get(const char *image_path, const char *path, const char *host_path) {
    struct image image;
    char buffer[16384];
    FILE *out;
    int handle, result = 0;
    long n;
    if (mount_image(&image, image_path)) return 1;
    handle = sqfs_open(image.fs, path, SQFS_READ);
    if (handle < 0) return unmount_image(&image, image_path, fail(path, sqfs_strerror(handle)));
    if (!host_path) host_path = base_name(path);
    out = strcmp(host_path, "-") == 0 ? stdout : fopen(host_path, "wb");
    if (!out) return unmount_image(&image, image_path, fail(host_path, strerror(errno)));
    while ((n = sqfs_read(image.fs, handle, buffer, sizeof buffer)) > 0) {
        if (fwrite(buffer, 1, (size_t)n, out) != (size_t)n) break;
    }
    if (n < 0) result = fail(path, sqfs_strerror((int)n));
    /* Standard output is flushed but not closed. For a file, | rather than || makes fclose run
       even when ferror is already set. */
    if (out == stdout ? fflush(out) != 0 || ferror(out) : (ferror(out) | fclose(out)) != 0) {
        if (!result) result = fail(host_path, "cannot be written");
    }
    sqfs_close(image.fs, handle);
    return unmount_image(&image, image_path, result);
}

static int command_rm(const char *image_path, const char *path) {
    struct image image;
    struct sqfs_stat st;
    int status;
    if (mount_image(&image, image_path)) return 1;
    status = sqfs_stat(image.fs, path, &st);
    /* The kind found by stat picks rmdir or unlink, so one command removes either a file or an
       empty directory. */
    if (status == 0) status = st.kind == SQFS_KIND_DIR ? sqfs_rmdir(image.fs, path) : sqfs_unlink(image.fs, path);
    return unmount_image(&image, image_path, status < 0 ? fail(path, sqfs_strerror(status)) : 0);
}

static int command_mkdir(const char *image_path, const char *path) {
    struct image image;
    int status;
    if (mount_image(&image, image_path)) return 1;
    status = sqfs_mkdir(image.fs, path);
    return unmount_image(&image, image_path, status < 0 ? fail(path, sqfs_strerror(status)) : 0);
}

/* Checks the raw device without mounting, so an image that mounting rejects can still be examined.
   The report goes to stdout, and the exit status is 1 only when sqfs_fsck counts any problems. */
static int command_fsck(const char *image_path) {
    struct image image;
    static char report[1 << 16];
    int problems;
    if (open_image(&image, image_path)) return 1;
    problems = sqfs_fsck(&image.device, report, sizeof report);
    close(image.fd);
    fputs(report, stdout);
    return problems > 0;
}

/* Dispatches on the command word and the exact argument count. ls defaults to "/" and get's
   HOSTFILE is optional. Anything else prints the usage to stderr and exits with 2. */
int main(int argc, char **argv) {
    const char *command = argc > 1 ? argv[1] : "";
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        fputs(usage, stdout);
        return 0;
    }
    if (strcmp(command, "mkfs") == 0 && argc == 4) return command_mkfs(argv[2], argv[3]);
    if (strcmp(command, "ls") == 0 && (argc == 3 || argc == 4)) return command_ls(argv[2], argc == 4 ? argv[3] : "/");
    if (strcmp(command, "put") == 0 && argc == 5) return command_put(argv[2], argv[3], argv[4]);
    if (strcmp(command, "get") == 0 && (argc == 4 || argc == 5)) return command_get(argv[2], argv[3], argc == 5 ? argv[4] : NULL);
    if (strcmp(command, "rm") == 0 && argc == 4) return command_rm(argv[2], argv[3]);
    if (strcmp(command, "mkdir") == 0 && argc == 4) return command_mkdir(argv[2], argv[3]);
    if (strcmp(command, "fsck") == 0 && argc == 3) return command_fsck(argv[2]);
    fputs(usage, stderr);
    return 2;
}
