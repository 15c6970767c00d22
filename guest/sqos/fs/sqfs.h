/* sqfs: sqos's file system. The same C is compiled by sqcc into the guest
   and by the host's compiler into the sqfs tool and its tests, so both
   read and write one format.

   ---- Device. The caller gives blocks of SQFS_BLOCK_SIZE (512) bytes
   through struct sqfs_device: read_block and write_block (0, or a
   negative code), an optional flush, and the device's size in blocks. A
   write may stop anywhere (power off): nothing below assumes that a block
   is written whole.

   ---- Format. Every field is big-endian; u32/u64 are 4 and 8 bytes.
   Block 0, the superblock, written by mkfs only:
     0 "SQFS"  4 u32 version (1)  8 u32 block size (512)  12 u32 blocks
     16 u32 journal start  20 u32 journal blocks (header + slots)
     24 u32 bitmap start   28 u32 bitmap blocks
     32 u32 inode table start  36 u32 inode table blocks  40 u32 inodes
     44 u32 first data block  48 u32 root inode (1)
     496 u64 sum a  504 u64 sum c (the checksum below, over bytes 0-495)
   The journal: its first block is the header, then its slots. Header:
     0 "SQJ1"  16 u32 n (blocks in the transaction)
     32 u32 target[n] (the home block of slot i)
     496 u64 sum a  504 u64 sum c: the checksum of the n slot blocks and
     then the header's bytes 0-495.
   A header that fails its checksum (zeros after mkfs) means none.
   The bitmap: a bit per block, block b at byte b/8, bit 7 - b%8 (most
   significant first); 1 is in use. Blocks 0 to first data block - 1 are
   always in use.
   Inodes: 128 bytes each, 4 a block, numbered from 1 (inode i is at byte
   (i-1)*128 of the table; inode 0 means none):
     0 u16 kind (0 free, 1 file, 2 directory)  8 u64 size in bytes
     16 u64 modification time (seconds)  24 u32 direct[20]
     104 u32 single indirect  108 u32 double  112 u32 triple indirect
     116 u32 parent directory's inode (directories only)
   A block number 0 is a hole (reads as zeros); an indirect block holds 128
   block numbers. Directories are files of 128-byte entries:
     0 u32 inode (0: an unused entry)  4 u8 name length (1 to
     SQFS_NAME_MAX)  8 the name's bytes (no '/' and no zero byte; not "."
     or ".."), zeros after it.
   The checksum: a and c start at 0; for every byte x, a += x; c += a
   (64-bit sums, which a journal's size keeps from wrapping).

   ---- Crash safety: a write-ahead redo journal of whole blocks.
   Metadata (superblock aside: bitmap, inode table, directories, indirect
   blocks) changes only in the block cache; the changed blocks form one
   transaction, committed by (1) writing each to a journal slot, (2) after
   a flush, writing the header, whose checksum covers the slots and itself
   (the commit record: a torn header, or slots overwritten by the next
   transaction, fail it), (3) after a flush, writing each block home.
   Mount replays a header that passes its checksum (writing the blocks
   that differ from their journal copies), and leaves it.
   Replaying a transaction that was already written home is harmless: the
   header always holds the last commit, and its blocks change afterwards
   only through the journal, or (file data) once they are free and taken
   by a transaction not yet committed, which a crash undoes anyway.
   File contents are written straight to their blocks before the
   transaction that points at them commits (newly allocated blocks only
   ever hold the new data); an operation that frees blocks begins on a
   committed state and commits before anything can reuse them. So a crash
   leaves every completed operation, and each metadata operation wholly
   done or undone. Create, truncate, mkdir, rmdir, unlink and rename commit
   before returning; writes commit at close (and when the journal fills,
   at a block boundary of the file: a crash then keeps a prefix of the
   data written). An open file cannot be unlinked or renamed over
   (SQFS_EBUSY).

   ---- Limits: names up to SQFS_NAME_MAX bytes; SQFS_MAX_OPEN handles;
   images of 64 KiB to 128 MiB (a freed file's bitmap blocks must fit one
   transaction). */
#ifndef SQFS_H
#define SQFS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SQFS_BLOCK_SIZE 512
#define SQFS_NAME_MAX 120
#define SQFS_MAX_OPEN 16
#define SQFS_MIN_BLOCKS 128
#define SQFS_MAX_BLOCKS 262144

/* Errors: negative values of the host's errno numbers. */
#define SQFS_EIO (-5)
#define SQFS_ENOENT (-2)
#define SQFS_EBADF (-9)
#define SQFS_ENOMEM (-12)
#define SQFS_EBUSY (-16)
#define SQFS_EEXIST (-17)
#define SQFS_ENOTDIR (-20)
#define SQFS_EISDIR (-21)
#define SQFS_EINVAL (-22)
#define SQFS_EMFILE (-24)
#define SQFS_EFBIG (-27)
#define SQFS_ENOSPC (-28)
#define SQFS_ENAMETOOLONG (-36)
#define SQFS_ENOTEMPTY (-39)
#define SQFS_ECORRUPT (-117)

/* Open flags. */
#define SQFS_READ 1
#define SQFS_WRITE 2
#define SQFS_CREATE 4
#define SQFS_TRUNCATE 8
#define SQFS_APPEND 16

#define SQFS_SEEK_SET 0
#define SQFS_SEEK_CUR 1
#define SQFS_SEEK_END 2

#define SQFS_KIND_FILE 1
#define SQFS_KIND_DIR 2

struct sqfs_device {
    void *context;
    int (*read_block)(void *context, uint32_t block, unsigned char *data);
    int (*write_block)(void *context, uint32_t block, const unsigned char *data);
    /* Optional (may be NULL): makes the writes so far durable before any
       later one, where the device reorders writes (a host file's page
       cache). */
    int (*flush)(void *context);
    uint32_t block_count;
};

struct sqfs_stat {
    int kind;
    uint32_t inode;
    int64_t size;
    int64_t mtime;
};

struct sqfs_dirent {
    char name[SQFS_NAME_MAX + 1];
    int kind;
    uint32_t inode;
    int64_t size;
    int64_t mtime;
};

struct sqfs_statfs {
    uint32_t block_size;
    uint32_t total_blocks;
    uint32_t free_blocks;
    uint32_t inodes;
};

struct sqfs;

/* Writes an empty file system over the whole device (at most
   SQFS_MAX_BLOCKS of it); now is the root directory's time. */
int sqfs_mkfs(const struct sqfs_device *device, int64_t now);

/* Replays the journal and opens the file system: *fs is then valid until
   sqfs_unmount. now gives modification times in seconds; cache_blocks is
   the cache's size (raised to what the format needs, about 40 to 110). */
int sqfs_mount(struct sqfs **fs, const struct sqfs_device *device, int64_t (*now)(void), int cache_blocks);
/* Commits, closes every handle and frees *fs (also when it fails). */
int sqfs_unmount(struct sqfs *fs);
/* Commits what is pending. */
int sqfs_sync(struct sqfs *fs);

/* Paths are absolute or relative to the root, '/'-separated; "." and ".."
   work. open gives a handle (>= 0); read and write give the count of
   bytes; seek gives the new position. */
int sqfs_open(struct sqfs *fs, const char *path, int flags);
long sqfs_read(struct sqfs *fs, int handle, void *buffer, long count);
long sqfs_write(struct sqfs *fs, int handle, const void *buffer, long count);
int64_t sqfs_seek(struct sqfs *fs, int handle, int64_t offset, int whence);
int sqfs_close(struct sqfs *fs, int handle);

int sqfs_stat(struct sqfs *fs, const char *path, struct sqfs_stat *st);
int sqfs_mkdir(struct sqfs *fs, const char *path);
int sqfs_rmdir(struct sqfs *fs, const char *path);
int sqfs_unlink(struct sqfs *fs, const char *path);
int sqfs_rename(struct sqfs *fs, const char *from, const char *to);
/* The entry at *cursor and after of directory path: 1 with *entry filled
   and *cursor moved on, 0 at the end (start with *cursor = 0). */
int sqfs_readdir(struct sqfs *fs, const char *path, long *cursor, struct sqfs_dirent *entry);
int sqfs_statfs(struct sqfs *fs, struct sqfs_statfs *st);

/* Mounts (replaying the journal), checks every structure and unmounts.
   Gives the number of problems, each a line ending in '\n' in report
   (cut short, still terminated, when size is too small); 0 when the file
   system is consistent. */
int sqfs_fsck(const struct sqfs_device *device, char *report, long size);

/* A short text for an error code. */
const char *sqfs_strerror(int code);

#ifdef __cplusplus
}
#endif

#endif
