/* sqfs exercised as one program, built by sqcc for the guest and by gcc
   for the host; the two must print the same.
     fs_guest_test          an exercise on a 256 KiB disk in memory
     fs_guest_test disk     (guest only) files and directories on disk 1,
                            which sqfs mkfs made: the host reads them back */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cache.c"
#include "fsck.c"
#include "node.c"
#include "sqfs.c"
#ifdef __sqcc__
#include "disk_device.c"
#endif

/* Drives the file system through a 512-block array in memory and prints each call's result, so the
   guest and host builds can be compared line by line. ram_exercise formats the array and works
   through directories, files, seeks, renames and error cases. It then remounts to check that data
   survives and to count block reads on a cold cache, and runs the checker before and after
   flipping one bit on the disk. disk_exercise, in the guest build only, makes a few files on disk
   1 through the real disk device. The other sources are included directly, so their static
   functions share this unit. */
static unsigned char *ram;
/* Counts device reads so the cold-cache pass can report how many block reads a read-back cost. */
static uint32_t ram_reads;

static int ram_read(void *context, uint32_t block, unsigned char *data) {
    (void)context;
    ram_reads++;
    /* The block number indexes the array directly; the device declares 512 blocks to match the
       calloc in ram_exercise. */
    memcpy(data, ram + (long)block * SQFS_BLOCK_SIZE, SQFS_BLOCK_SIZE);
    return 0;
}

static int ram_write(void *context, uint32_t block, const unsigned char *data) {
    (void)context;
    memcpy(ram + (long)block * SQFS_BLOCK_SIZE, data, SQFS_BLOCK_SIZE);
    return 0;
}

static int64_t ticks = 1000;
/* Each call gives the next integer from 1000, so timestamps, and the listings that print them,
   come out the same in every run and build. */
static int64_t fake_clock(void) { return ticks++; }

static void say(const char *what, long status) {
    /* The error name is appended only for negative statuses; zero and counts print as bare
       numbers. */
    printf("%s: %ld%s%s\n", what, status, status < 0 ? " " : "", status < 0 ? sqfs_strerror((int)status) : "");
}

static void list(struct sqfs *fs, const char *path) {
    struct sqfs_dirent entry;
    long cursor = 0;
    int status;
    printf("%s:\n", path);
    /* Lists while sqfs_readdir gives 1. Any other value ends the listing, and only a negative one
       is printed. */
    while ((status = sqfs_readdir(fs, path, &cursor, &entry)) == 1)
        printf("  %c %6ld %4ld %s\n", entry.kind == SQFS_KIND_DIR ? 'd' : '-', (long)entry.size, (long)entry.mtime, entry.name);
    if (status < 0) say("readdir", status);
}

/* A file of count bytes of a pattern that depends on seed. */
static long put_pattern(struct sqfs *fs, const char *path, long count, long seed) {
    unsigned char chunk[300];
    long done = 0;
    int handle = sqfs_open(fs, path, SQFS_WRITE | SQFS_CREATE | SQFS_TRUNCATE);
    if (handle < 0) return handle;
    while (done < count) {
        /* Writes go in 300-byte pieces, which cross block boundaries at varying offsets. */
        long n = count - done < 300 ? count - done : 300;
        /* The byte at offset o is (o * 7 + seed) mod 256: offset 300 with seed 2 gives 2102 mod
           256 = 54. */
        for (long i = 0; i < n; i++) chunk[i] = (unsigned char)((done + i) * 7 + seed);
        long written = sqfs_write(fs, handle, chunk, n);
        if (written < 0) return written;
        done += written;
    }
    int status = sqfs_close(fs, handle);
    return status < 0 ? status : done;
}

/* The pattern's bytes that do not match, or an error. */
static long check_pattern(struct sqfs *fs, const char *path, long count, long seed) {
    unsigned char chunk[333];
    long done = 0, wrong = 0;
    int handle = sqfs_open(fs, path, SQFS_READ);
    if (handle < 0) return handle;
    for (;;) {
        /* Reads 333 bytes at a time, a size unlike the writer's 300, so the pieces fall
           differently against the data. */
        long n = sqfs_read(fs, handle, chunk, 333);
        if (n <= 0) break;
        for (long i = 0; i < n; i++) wrong += chunk[i] != (unsigned char)((done + i) * 7 + seed);
        done += n;
    }
    sqfs_close(fs, handle);
    /* A length mismatch adds 1000000, so wrong bytes and a short or long file both show in one
       number. */
    return wrong + (done != count ? 1000000 : 0);
}

static int ram_exercise(void) {
    struct sqfs_device device = {NULL, ram_read, ram_write, NULL, 512};
    struct sqfs *fs;
    struct sqfs_stat st;
    struct sqfs_statfs sf;
    char report[400];
    char name[130];
    int handle;
    ram = calloc(512, SQFS_BLOCK_SIZE);
    say("mkfs", sqfs_mkfs(&device, 999));
    say("mount", sqfs_mount(&fs, &device, fake_clock, 40));
    sqfs_statfs(fs, &sf);
    printf("blocks %ld free %ld inodes %ld\n", (long)sf.total_blocks, (long)sf.free_blocks, (long)sf.inodes);
    say("mkdir /docs", sqfs_mkdir(fs, "/docs"));
    say("mkdir docs/deep", sqfs_mkdir(fs, "docs/deep"));
    say("mkdir /docs/deep/er", sqfs_mkdir(fs, "/docs/deep/er"));
    say("mkdir /docs again", sqfs_mkdir(fs, "/docs"));
    say("mkdir /none/x", sqfs_mkdir(fs, "/none/x"));
    say("put small", put_pattern(fs, "/docs/small.txt", 10, 1));
    say("put big", put_pattern(fs, "/docs/deep/big.bin", 30000, 2));
    memset(name, 'n', 100);
    /* 100 'n' characters and the 14-character suffix make a 114-character name. */
    strcpy(name + 100, ".long-name.txt");
    say("put long name", put_pattern(fs, name, 513, 3));
    /* The name becomes 125 'x' characters, ended at index 125. */
    name[125] = 0;
    memset(name, 'x', 125);
    say("put too long", put_pattern(fs, name, 5, 3));

    handle = sqfs_open(fs, "/docs/small.txt", SQFS_WRITE | SQFS_APPEND);
    say("append", sqfs_write(fs, handle, "and more", 8));
    /* After 8 bytes are appended to the 10-byte file it is 18 bytes long, so -3 from the end gives
       15. */
    say("seek end", (long)sqfs_seek(fs, handle, -3, SQFS_SEEK_END));
    say("write at", sqfs_write(fs, handle, "XYZW", 4));
    say("read a write-only handle", sqfs_read(fs, handle, name, 4));
    say("close", sqfs_close(fs, handle));
    say("close again", sqfs_close(fs, handle));
    /* Resolves through docs and deep, then back up by .. to /docs/small.txt, exercising relative
       paths and the parent link. */
    handle = sqfs_open(fs, "docs/./deep/../small.txt", SQFS_READ);
    memset(name, 0, sizeof name);
    say("read", sqfs_read(fs, handle, name, 100));
    /* The first ten pattern bytes for seed 1 run from 1 to 64 and none is zero, so strlen counts
       from the start, and name + 10 shows what followed them. */
    printf("text: %ld bytes, ending \"%s\"\n", (long)strlen(name), name + 10);
    say("seek 1000", (long)sqfs_seek(fs, handle, 1000, SQFS_SEEK_SET));
    say("read past the end", sqfs_read(fs, handle, name, 10));
    sqfs_close(fs, handle);

    say("open a directory", sqfs_open(fs, "/docs", SQFS_READ));
    say("open missing", sqfs_open(fs, "/docs/missing", SQFS_READ));
    say("rmdir not empty", sqfs_rmdir(fs, "/docs/deep"));
    say("unlink a directory", sqfs_unlink(fs, "/docs/deep/er"));
    say("rename into own subtree", sqfs_rename(fs, "/docs", "/docs/deep/er/docs"));
    say("rename across", sqfs_rename(fs, "/docs/deep/big.bin", "/big.bin"));
    say("put other", put_pattern(fs, "/other", 700, 4));
    say("rename over", sqfs_rename(fs, "/other", "/big.bin"));
    say("rename dir", sqfs_rename(fs, "/docs/deep/er", "/er"));
    say("rmdir /er", sqfs_rmdir(fs, "/er"));
    say("stat /er", sqfs_stat(fs, "/er", &st));
    say("stat big", sqfs_stat(fs, "/big.bin", &st));
    printf("big: kind %ld size %ld\n", (long)st.kind, (long)st.size);
    say("check big", check_pattern(fs, "/big.bin", 700, 4));
    list(fs, "/");
    list(fs, "/docs");
    say("unmount", sqfs_unmount(fs));

    /* Again from the disk: a cold cache reads the 30000 bytes once. */
    say("mount", sqfs_mount(&fs, &device, fake_clock, 40));
    say("put big again", put_pattern(fs, "/docs/deep/big.bin", 30000, 5));
    say("unmount", sqfs_unmount(fs));
    say("mount", sqfs_mount(&fs, &device, fake_clock, 40));
    /* Reset after the mount, so only the read-back's device reads are counted. */
    ram_reads = 0;
    say("check big", check_pattern(fs, "/docs/deep/big.bin", 30000, 5));
    /* 30000 / 512 + 1 is 59, the file's data blocks, printed beside the actual read count. */
    printf("block reads: %ld for %ld blocks\n", (long)ram_reads, 30000L / 512 + 1);
    say("unlink", sqfs_unlink(fs, "/docs/deep/big.bin"));
    sqfs_statfs(fs, &sf);
    printf("free %ld\n", (long)sf.free_blocks);
    list(fs, "/docs/deep");
    say("unmount", sqfs_unmount(fs));
    say("fsck", sqfs_fsck(&device, report, sizeof report));
    printf("%s", report);
    /* Offset 24 + 3 is the low byte of the first direct pointer of the block's first inode, as
       sqfs_inode_load lays records out. Flipping its bit points that pointer at another block for
       fsck to find. */
    ram[(long)(1 + 26 + 1) * SQFS_BLOCK_SIZE + 24 + 3] ^= 1; /* the root's first block */
    say("fsck damaged", sqfs_fsck(&device, report, sizeof report));
    printf("%s", report);
    free(ram);
    return 0;
}

#ifdef __sqcc__
#include <time.h>

/* Real seconds on the guest, so the files on disk 1 get real timestamps. */
static int64_t host_clock(void) { return (int64_t)time(NULL); }

/* Leaves /guest/hello.txt, /guest/numbers.bin (1500 bytes: i % 251) and
   the empty directory /guest/sub on disk 1 for the host to read. Each
   disk byte is a command to the host, so the work is kept small. */
static int disk_exercise(void) {
    struct sqfs_device device;
    struct sqfs *fs;
    unsigned char numbers[1500];
    const char *hello = "Hello from the guest\n";
    int handle, status = sqfs_disk_device(&device, 1);
    if (status == 0) status = sqfs_mount(&fs, &device, host_clock, 0);
    if (status < 0) {
        say("disk 1", status);
        return 1;
    }
    say("mkdir", sqfs_mkdir(fs, "/guest"));
    say("mkdir", sqfs_mkdir(fs, "/guest/sub"));
    handle = sqfs_open(fs, "/guest/hello.tmp", SQFS_WRITE | SQFS_CREATE);
    say("write", sqfs_write(fs, handle, hello, (long)strlen(hello)));
    say("close", sqfs_close(fs, handle));
    say("rename", sqfs_rename(fs, "/guest/hello.tmp", "/guest/hello.txt"));
    for (long i = 0; i < 1500; i++) numbers[i] = (unsigned char)(i % 251);
    handle = sqfs_open(fs, "/guest/numbers.bin", SQFS_WRITE | SQFS_CREATE);
    say("write", sqfs_write(fs, handle, numbers, 1500));
    say("close", sqfs_close(fs, handle));
    list(fs, "/guest");
    say("unmount", sqfs_unmount(fs));
    return 0;
}
#endif

int main(int argc, char **argv) {
    /* The disk argument works only in the guest build; the host build prints a note and gives 2. */
    if (argc > 1 && strcmp(argv[1], "disk") == 0) {
#ifdef __sqcc__
        return disk_exercise();
#else
        printf("disk 1 is the guest's\n");
        return 2;
#endif
    }
    return ram_exercise();
}
