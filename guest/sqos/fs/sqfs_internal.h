/* sqfs's parts share these: the mounted state, the block cache and
   journal (cache.c), bitmap, inodes and directories (node.c). */
#ifndef SQFS_INTERNAL_H
#define SQFS_INTERNAL_H

#include "sqfs.h"

#define SQFS_VERSION 1
#define SQFS_INODE_SIZE 128
#define SQFS_INODES_PER_BLOCK 4
#define SQFS_ENTRY_SIZE 128
#define SQFS_ENTRIES_PER_BLOCK 4
#define SQFS_POINTERS 128
#define SQFS_DIRECT 20
#define SQFS_ROOT 1
#define SQFS_BITS_PER_BLOCK 4096
#define SQFS_SUM_OFFSET 496
#define SQFS_JOURNAL_TARGETS 32
/* Dirty blocks that one step may add beyond what it has reserved: an
   inode, a directory block, and a data block's bitmap block and up to
   three new indirect blocks. */
#define SQFS_STEP_BLOCKS 8

struct sqfs_buffer {
    uint32_t block;
    int valid;
    int dirty;
    unsigned long used; /* the cache's clock at the last use */
    unsigned char *data;
};

struct sqfs_file {
    int open;
    int flags;
    int written; /* since the last commit: close commits */
    uint32_t inode;
    int64_t position;
};

/* Where everything lies; computed from the block count alone. */
struct sqfs_layout {
    uint32_t blocks;
    uint32_t journal_start, journal_blocks;
    uint32_t bitmap_start, bitmap_blocks;
    uint32_t inode_start, inode_blocks, inodes;
    uint32_t data_start;
};

struct sqfs {
    struct sqfs_device device;
    int64_t (*now)(void);
    struct sqfs_layout layout;
    uint32_t free_blocks;
    uint32_t free_at_commit; /* free_blocks when the transaction began */
    uint32_t allocation_hint;
    uint32_t inode_hint;
    int failed; /* a device error during a commit: nothing more is written */
    int cache_count;
    struct sqfs_buffer *cache;
    struct sqfs_buffer *last_found; /* the last block looked up: the next lookup is often it */
    unsigned char *cache_memory;
    unsigned long cache_clock;
    int dirty_count;
    int transaction_limit;
    unsigned char *header; /* the journal header's block */
    struct sqfs_file files[SQFS_MAX_OPEN];
};

struct sqfs_inode {
    int kind;
    int64_t size;
    int64_t mtime;
    uint32_t direct[SQFS_DIRECT];
    uint32_t indirect[3];
    uint32_t parent;
};

/* Big-endian fields. */
uint32_t sqfs_get16(const unsigned char *p);
uint32_t sqfs_get32(const unsigned char *p);
uint64_t sqfs_get64(const unsigned char *p);
void sqfs_put16(unsigned char *p, uint32_t value);
void sqfs_put32(unsigned char *p, uint32_t value);
void sqfs_put64(unsigned char *p, uint64_t value);
void sqfs_checksum(uint64_t *a, uint64_t *c, const unsigned char *data, long count);
void sqfs_compute_layout(uint32_t blocks, struct sqfs_layout *layout);

/* cache.c */
int sqfs_cache_init(struct sqfs *fs, int blocks);
void sqfs_cache_free(struct sqfs *fs);
/* The block's buffer, read from the device unless fresh (then zeros). The
   pointer holds until the next sqfs_buffer call. */
int sqfs_buffer(struct sqfs *fs, uint32_t block, int fresh, struct sqfs_buffer **buffer);
void sqfs_buffer_dirty(struct sqfs *fs, struct sqfs_buffer *buffer);
/* Writes a data block's buffer straight to the device. */
int sqfs_buffer_write_through(struct sqfs *fs, struct sqfs_buffer *buffer);
int sqfs_commit(struct sqfs *fs);
/* Drops the uncommitted changes (an operation that failed halfway). */
void sqfs_abort(struct sqfs *fs);
/* Commits first when count more dirty blocks would not fit. */
int sqfs_reserve(struct sqfs *fs, int count);
int sqfs_replay(struct sqfs *fs);

/* node.c */
int sqfs_bit(struct sqfs *fs, uint32_t block, int *used);
int sqfs_count_free(struct sqfs *fs);
int sqfs_block_alloc(struct sqfs *fs, uint32_t *block);
int sqfs_block_free(struct sqfs *fs, uint32_t block);
int sqfs_inode_load(struct sqfs *fs, uint32_t number, struct sqfs_inode *node);
int sqfs_inode_store(struct sqfs *fs, uint32_t number, const struct sqfs_inode *node);
int sqfs_inode_alloc(struct sqfs *fs, int kind, uint32_t parent, uint32_t *number);
/* The block holding byte index * SQFS_BLOCK_SIZE of the file: 0 for a
   hole. With allocate, a hole gets a block (*fresh then 1: its old
   content is not the file's) and the inode may change (store it). */
int sqfs_map(struct sqfs *fs, struct sqfs_inode *node, uint64_t index, int allocate, uint32_t *block, int *fresh);
/* Frees every block of the file and makes it empty. */
int sqfs_free_blocks(struct sqfs *fs, struct sqfs_inode *node);
int sqfs_dir_find(struct sqfs *fs, uint32_t dir, const char *name, long length, uint32_t *inode, int64_t *offset);
int sqfs_dir_add(struct sqfs *fs, uint32_t dir, const char *name, long length, uint32_t inode);
int sqfs_dir_set(struct sqfs *fs, uint32_t dir, int64_t offset, uint32_t inode);
int sqfs_dir_empty(struct sqfs *fs, uint32_t dir);
/* The inode a path names. */
int sqfs_resolve(struct sqfs *fs, const char *path, uint32_t *inode);
/* The directory of a path's last name, and that name. */
int sqfs_resolve_parent(struct sqfs *fs, const char *path, uint32_t *dir, const char **name, long *length);

#endif
