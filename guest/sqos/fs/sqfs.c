/* sqfs's operations: mkfs, mount, handles, names, and error texts. */
#include <stdlib.h>
#include <string.h>

#include "sqfs_internal.h"

int sqfs_mkfs(const struct sqfs_device *device, int64_t now) {
    struct sqfs_layout l;
    unsigned char block[SQFS_BLOCK_SIZE];
    uint64_t a = 0, c = 0;
    /* Devices larger than SQFS_MAX_BLOCKS are formatted only up to that count, and the blocks past
       it are never written. */
    uint32_t blocks = device->block_count < SQFS_MAX_BLOCKS ? device->block_count : SQFS_MAX_BLOCKS;
    if (blocks < SQFS_MIN_BLOCKS) return SQFS_EINVAL;
    sqfs_compute_layout(blocks, &l);

    /* The journal's header, the bitmap and the inode table; the root
       directory is inode 1, empty. */
    memset(block, 0, sizeof block);
    /* Only the journal's first block is written here, and it is written as zeros. The rest of the
       journal keeps whatever the device held. */
    if (device->write_block(device->context, l.journal_start, block) < 0) return SQFS_EIO;
    for (uint32_t i = 0; i < l.bitmap_blocks; i++) {
        memset(block, 0, sizeof block);
        /* Bit k of bitmap block i stands for block i * SQFS_BITS_PER_BLOCK + k, taken most
           significant bit first. For example, k = 10 sets byte 1 with mask 0x20. */
        for (long k = 0; k < SQFS_BITS_PER_BLOCK; k++) {
            uint32_t b = i * SQFS_BITS_PER_BLOCK + (uint32_t)k;
            /* Bits are set for the blocks below data_start (superblock, journal, bitmap and inode
               table) and for numbers at or past the formatted count. Those blocks then read as in
               use, and only the data area reads as free. */
            if (b < l.data_start || b >= blocks) block[k / 8] = (unsigned char)(block[k / 8] | (0x80 >> (k % 8)));
        }
        if (device->write_block(device->context, l.bitmap_start + i, block) < 0) return SQFS_EIO;
    }
    for (uint32_t i = 0; i < l.inode_blocks; i++) {
        memset(block, 0, sizeof block);
        /* The root's record sits at the very start of the inode table. It gets the directory kind
           at byte 0, the creation time at byte 16, and SQFS_ROOT itself at byte 116. sqfs_mount
           checks this kind before accepting the image. */
        if (i == 0) {
            sqfs_put16(block, SQFS_KIND_DIR);
            sqfs_put64(block + 16, (uint64_t)now);
            sqfs_put32(block + 116, SQFS_ROOT);
        }
        if (device->write_block(device->context, l.inode_start + i, block) < 0) return SQFS_EIO;
    }

    /* The superblock last: an image is not one before it is whole. */
    memset(block, 0, sizeof block);
    memcpy(block, "SQFS", 4);
    sqfs_put32(block + 4, SQFS_VERSION);
    sqfs_put32(block + 8, SQFS_BLOCK_SIZE);
    sqfs_put32(block + 12, l.blocks);
    sqfs_put32(block + 16, l.journal_start);
    sqfs_put32(block + 20, l.journal_blocks);
    sqfs_put32(block + 24, l.bitmap_start);
    sqfs_put32(block + 28, l.bitmap_blocks);
    sqfs_put32(block + 32, l.inode_start);
    sqfs_put32(block + 36, l.inode_blocks);
    sqfs_put32(block + 40, l.inodes);
    sqfs_put32(block + 44, l.data_start);
    sqfs_put32(block + 48, SQFS_ROOT);
    /* The two sums cover every byte before SQFS_SUM_OFFSET, so each layout field written above is
       protected. read_superblock recomputes them the same way and compares both values. */
    sqfs_checksum(&a, &c, block, SQFS_SUM_OFFSET);
    sqfs_put64(block + SQFS_SUM_OFFSET, a);
    sqfs_put64(block + SQFS_SUM_OFFSET + 8, c);
    /* This flush pushes the journal, bitmap and inode blocks to the device before block 0 is
       written, so the superblock cannot land ahead of what it describes. The second flush makes
       the superblock durable before success is returned. A device without flush gets neither step. */
    if (device->flush && device->flush(device->context) < 0) return SQFS_EIO;
    if (device->write_block(device->context, 0, block) < 0) return SQFS_EIO;
    if (device->flush && device->flush(device->context) < 0) return SQFS_EIO;
    return 0;
}

/* The superblock must hold exactly the layout its block count gives. */
static int read_superblock(const struct sqfs_device *device, struct sqfs_layout *l) {
    unsigned char block[SQFS_BLOCK_SIZE];
    uint64_t a = 0, c = 0;
    uint32_t blocks;
    /* An empty device fails with SQFS_EIO before block 0 is read. Any read failure is also
       SQFS_EIO, while every content mismatch below is SQFS_ECORRUPT. */
    if (device->block_count < 1 || device->read_block(device->context, 0, block) < 0) return SQFS_EIO;
    if (memcmp(block, "SQFS", 4) != 0) return SQFS_ECORRUPT;
    sqfs_checksum(&a, &c, block, SQFS_SUM_OFFSET);
    if (a != sqfs_get64(block + SQFS_SUM_OFFSET) || c != sqfs_get64(block + SQFS_SUM_OFFSET + 8)) return SQFS_ECORRUPT;
    blocks = sqfs_get32(block + 12);
    /* A block count beyond the device's own block_count means the image claims blocks the device
       does not have. */
    if (sqfs_get32(block + 4) != SQFS_VERSION || sqfs_get32(block + 8) != SQFS_BLOCK_SIZE || blocks < SQFS_MIN_BLOCKS ||
        blocks > SQFS_MAX_BLOCKS || blocks > device->block_count)
        return SQFS_ECORRUPT;
    /* The layout is recomputed from the stored block count. Every stored field must then equal the
       computed one, so no superblock can describe a layout other than sqfs_compute_layout's. */
    sqfs_compute_layout(blocks, l);
    if (sqfs_get32(block + 16) != l->journal_start || sqfs_get32(block + 20) != l->journal_blocks ||
        sqfs_get32(block + 24) != l->bitmap_start || sqfs_get32(block + 28) != l->bitmap_blocks ||
        sqfs_get32(block + 32) != l->inode_start || sqfs_get32(block + 36) != l->inode_blocks ||
        sqfs_get32(block + 40) != l->inodes || sqfs_get32(block + 44) != l->data_start ||
        sqfs_get32(block + 48) != SQFS_ROOT)
        return SQFS_ECORRUPT;
    return 0;
}

/* On success, *result owns a heap object that sqfs_unmount frees. On any failure, *result stays
   NULL and all memory is released. The order is: read the superblock, size the cache, replay the
   journal, count free blocks, then check that the root is a directory. */
int sqfs_mount(struct sqfs **result, const struct sqfs_device *device, int64_t (*now)(void), int cache_blocks) {
    struct sqfs *fs;
    struct sqfs_inode root;
    int status;
    int slots;
    *result = NULL;
    fs = calloc(1, sizeof *fs);
    if (!fs) return SQFS_ENOMEM;
    fs->device = *device;
    fs->now = now;
    status = read_superblock(device, &fs->layout);
    /* This is one block fewer than the journal holds, and it becomes transaction_limit. It is
       computed before status is checked, but it is only used once the superblock read has
       succeeded. */
    slots = (int)fs->layout.journal_blocks - 1;
    /* Room for a whole transaction and the clean blocks read beside it. */
    if (cache_blocks < slots + 16) cache_blocks = slots + 16;
    if (status == 0) status = sqfs_cache_init(fs, cache_blocks);
    if (status < 0) {
        free(fs);
        return status;
    }
    fs->transaction_limit = slots;
    fs->allocation_hint = fs->layout.data_start;
    /* Replay runs before the free count and the root check, so both see the state the journal
       leaves behind. */
    status = sqfs_replay(fs);
    if (status == 0) status = sqfs_count_free(fs);
    if (status == 0) status = sqfs_inode_load(fs, SQFS_ROOT, &root);
    if (status == 0 && root.kind != SQFS_KIND_DIR) status = SQFS_ECORRUPT;
    if (status < 0) {
        sqfs_cache_free(fs);
        free(fs);
        return status;
    }
    *result = fs;
    return 0;
}

int sqfs_sync(struct sqfs *fs) { return sqfs_commit(fs); }

/* Commits whatever is pending and then frees everything even if that commit failed. The commit's
   status is returned, and fs must not be used afterwards either way. */
int sqfs_unmount(struct sqfs *fs) {
    int status = sqfs_commit(fs);
    sqfs_cache_free(fs);
    free(fs);
    return status;
}

/* Metadata operations start on a committed state and end by committing
   all they changed, or dropping it all when they fail halfway. */
static int begin(struct sqfs *fs) {
    /* Once fs->failed is set, every metadata operation is refused. The commit that starts one puts
       earlier pending writes into their own transaction, so an abort in finish drops only this
       operation's changes. */
    if (fs->failed) return SQFS_EIO;
    return sqfs_commit(fs);
}

/* On failure, everything changed since begin is dropped and the operation's own error is returned,
   not the abort's result. */
static int finish(struct sqfs *fs, int status) {
    if (status < 0) {
        sqfs_abort(fs);
        return status;
    }
    return sqfs_commit(fs);
}

/* Scans every handle slot. This is used to refuse removing or replacing an inode that some open
   handle still refers to. */
static int is_open(struct sqfs *fs, uint32_t inode) {
    for (int i = 0; i < SQFS_MAX_OPEN; i++) {
        if (fs->files[i].open && fs->files[i].inode == inode) return 1;
    }
    return 0;
}

/* Frees the file or directory inode and every block it has. */
static int release(struct sqfs *fs, uint32_t number) {
    struct sqfs_inode node;
    int status = sqfs_inode_load(fs, number, &node);
    if (status == 0) status = sqfs_free_blocks(fs, &node);
    if (status < 0) return status;
    memset(&node, 0, sizeof node);
    return sqfs_inode_store(fs, number, &node);
}

/* If adding the entry fails, the new inode is left allocated. Both callers run between begin and
   finish, so that failure is aborted with the rest. */
static int create(struct sqfs *fs, uint32_t dir, const char *name, long length, int kind, uint32_t *number) {
    int status = sqfs_inode_alloc(fs, kind, dir, number);
    if (status == 0) status = sqfs_dir_add(fs, dir, name, length, *number);
    return status;
}

/* resolve_parent gives SQFS_EINVAL for paths with no last name (the root, "." or ".."). Resolving
   the whole path then tells an existing directory (SQFS_EISDIR) from a bad path, whose error is
   passed on. */
static int open_file(struct sqfs *fs, const char *path, int flags, uint32_t *number) {
    uint32_t dir;
    const char *name;
    long length;
    struct sqfs_inode node;
    int status = sqfs_resolve_parent(fs, path, &dir, &name, &length);
    if (status == SQFS_EINVAL) {
        /* The root, "." or "..": all directories. */
        status = sqfs_resolve(fs, path, number);
        return status < 0 ? status : SQFS_EISDIR;
    }
    if (status < 0) return status;
    status = sqfs_dir_find(fs, dir, name, length, number, NULL);
    /* A file is created only when the name is missing and SQFS_CREATE is set. An existing file is
       opened as it is; there is no exclusive-create failure. */
    if (status == SQFS_ENOENT && (flags & SQFS_CREATE)) return create(fs, dir, name, length, SQFS_KIND_FILE, number);
    if (status == 0) status = sqfs_inode_load(fs, *number, &node);
    if (status < 0) return status;
    if (node.kind == SQFS_KIND_DIR) return SQFS_EISDIR;
    /* Empty files are skipped, so their inode is not rewritten. mtime is set even if freeing
       fails, but the inode is stored only on success. */
    if ((flags & SQFS_TRUNCATE) && node.size > 0) {
        status = sqfs_free_blocks(fs, &node);
        node.mtime = fs->now();
        if (status == 0) status = sqfs_inode_store(fs, *number, &node);
    }
    return status;
}

/* Returns a handle from 0 to SQFS_MAX_OPEN - 1, or a negative code. SQFS_APPEND implies
   SQFS_WRITE, any unknown bit is SQFS_EINVAL, and truncation is silently dropped for read-only
   opens. */
int sqfs_open(struct sqfs *fs, const char *path, int flags) {
    uint32_t number = 0;
    int handle = -1;
    int status;
    if (flags & SQFS_APPEND) flags |= SQFS_WRITE;
    if (!(flags & (SQFS_READ | SQFS_WRITE)) || (flags & ~(SQFS_READ | SQFS_WRITE | SQFS_CREATE | SQFS_TRUNCATE | SQFS_APPEND)))
        return SQFS_EINVAL;
    if (!(flags & SQFS_WRITE)) flags &= ~SQFS_TRUNCATE;
    /* A free slot is found before anything changes on disk. Running out of slots with SQFS_EMFILE
       therefore creates no file. */
    for (int i = 0; i < SQFS_MAX_OPEN && handle < 0; i++) {
        if (!fs->files[i].open) handle = i;
    }
    if (handle < 0) return SQFS_EMFILE;
    if (flags & (SQFS_CREATE | SQFS_TRUNCATE)) {
        status = begin(fs);
        if (status == 0) status = finish(fs, open_file(fs, path, flags, &number));
    } else {
        /* Changes nothing: pending writes stay pending. */
        status = open_file(fs, path, flags, &number);
    }
    if (status < 0) return status;
    fs->files[handle].open = 1;
    fs->files[handle].flags = flags;
    fs->files[handle].written = 0;
    fs->files[handle].inode = number;
    /* Append handles start at 0 too; sqfs_write moves them to the end. */
    fs->files[handle].position = 0;
    return handle;
}

static struct sqfs_file *file_of(struct sqfs *fs, int handle) {
    /* Returns NULL for an out-of-range handle or a closed slot, which callers turn into
       SQFS_EBADF. */
    if (handle < 0 || handle >= SQFS_MAX_OPEN || !fs->files[handle].open) return NULL;
    return &fs->files[handle];
}

/* Reads at most size minus position bytes, one block piece at a time, and advances the position by
   what was copied. On a mid-read failure it returns the bytes already read; only a failure before
   any data returns the error. A zero count returns 0. */
long sqfs_read(struct sqfs *fs, int handle, void *buffer, long count) {
    struct sqfs_file *file = file_of(fs, handle);
    struct sqfs_inode node;
    unsigned char *out = buffer;
    long done = 0;
    int status;
    if (!file || !(file->flags & SQFS_READ)) return SQFS_EBADF;
    if (count < 0) return SQFS_EINVAL;
    status = sqfs_inode_load(fs, file->inode, &node);
    if (status < 0) return status;
    /* A position past the end, possible after a seek, reads nothing. */
    if (file->position >= node.size) return 0;
    if (count > node.size - file->position) count = (long)(node.size - file->position);
    while (done < count) {
        int64_t at = file->position;
        /* For example, position 2 * SQFS_BLOCK_SIZE + 100 gives within = 100. The first piece is
           then SQFS_BLOCK_SIZE - 100 bytes of logical block 2, and later pieces start on block
           boundaries. */
        long within = (long)(at % SQFS_BLOCK_SIZE);
        long n = SQFS_BLOCK_SIZE - within;
        uint32_t block;
        int fresh;
        if (n > count - done) n = count - done;
        status = sqfs_map(fs, &node, (uint64_t)at / SQFS_BLOCK_SIZE, 0, &block, &fresh);
        if (status < 0) break;
        /* Block 0 means the logical block has no data block yet (a gap left by a write past the
           end), so it reads as zeros. */
        if (block == 0) {
            memset(out + done, 0, (size_t)n);
        } else {
            struct sqfs_buffer *b;
            status = sqfs_buffer(fs, block, 0, &b);
            if (status < 0) break;
            memcpy(out + done, b->data + within, (size_t)n);
        }
        done += n;
        file->position += n;
    }
    return done > 0 ? done : status;
}

/* One block's part of a write: the data goes straight to the disk (before
   the commit that makes the file point at it), the inode to the cache. */
static int write_step(struct sqfs *fs, struct sqfs_file *file, struct sqfs_inode *node, const unsigned char *data, long n) {
    int64_t at = file->position;
    long within = (long)(at % SQFS_BLOCK_SIZE);
    uint32_t block;
    int fresh;
    struct sqfs_buffer *b;
    /* Room in the transaction is reserved before mapping, because mapping with allocation can
       change the bitmap and inode. */
    int status = sqfs_reserve(fs, SQFS_STEP_BLOCKS);
    if (status == 0) status = sqfs_map(fs, node, (uint64_t)at / SQFS_BLOCK_SIZE, 1, &block, &fresh);
    /* A whole new block needs no reading; part of an old one does. */
    if (status == 0) status = sqfs_buffer(fs, block, fresh || n == SQFS_BLOCK_SIZE, &b);
    if (status < 0) return status;
    memcpy(b->data + within, data, (size_t)n);
    status = sqfs_buffer_write_through(fs, b);
    if (status < 0) return status;
    /* Size only grows. A write after a seek past the end leaves a gap that sqfs_read returns as
       zeros. */
    if (at + n > node->size) node->size = at + n;
    node->mtime = fs->now();
    file->position = at + n;
    /* Marks the handle so sqfs_close commits. Writes are not wrapped in begin and finish; they
       stay pending until close, sync, unmount or the next metadata operation's begin. */
    file->written = 1;
    return sqfs_inode_store(fs, file->inode, node);
}

/* The result counts the bytes written even if a later step fails, and returns the error only when
   nothing was written. */
long sqfs_write(struct sqfs *fs, int handle, const void *buffer, long count) {
    struct sqfs_file *file = file_of(fs, handle);
    struct sqfs_inode node;
    const unsigned char *in = buffer;
    long done = 0;
    int status;
    if (!file || !(file->flags & SQFS_WRITE)) return SQFS_EBADF;
    if (count < 0) return SQFS_EINVAL;
    if (fs->failed) return SQFS_EIO;
    status = sqfs_inode_load(fs, file->inode, &node);
    if (status < 0) return status;
    /* Append moves to the end once per call, using the size loaded here. Each step then advances
       from there. */
    if (file->flags & SQFS_APPEND) file->position = node.size;
    while (done < count) {
        /* Each step ends at a block boundary. For example, a position of 10 with 5000 bytes to
           write first writes SQFS_BLOCK_SIZE - 10 bytes, or all 5000 if they fit. */
        long n = SQFS_BLOCK_SIZE - (long)(file->position % SQFS_BLOCK_SIZE);
        if (n > count - done) n = count - done;
        status = write_step(fs, file, &node, in + done, n);
        if (status < 0) break;
        done += n;
    }
    return done > 0 ? done : status;
}

/* Positions past the end are allowed; only a negative result is refused. Only SQFS_SEEK_END reads
   the inode. */
int64_t sqfs_seek(struct sqfs *fs, int handle, int64_t offset, int whence) {
    struct sqfs_file *file = file_of(fs, handle);
    struct sqfs_inode node;
    int64_t base;
    if (!file) return SQFS_EBADF;
    if (whence == SQFS_SEEK_SET) {
        base = 0;
    } else if (whence == SQFS_SEEK_CUR) {
        base = file->position;
    } else if (whence == SQFS_SEEK_END) {
        int status = sqfs_inode_load(fs, file->inode, &node);
        if (status < 0) return status;
        base = node.size;
    } else {
        return SQFS_EINVAL;
    }
    /* Rejects results below 0. For example, base 10 with offset -11 fails, while offset -10 gives
       position 0. */
    if (offset < -base) return SQFS_EINVAL;
    file->position = base + offset;
    return file->position;
}

int sqfs_close(struct sqfs *fs, int handle) {
    struct sqfs_file *file = file_of(fs, handle);
    int status = 0;
    if (!file) return SQFS_EBADF;
    /* Only handles that wrote commit. The slot is closed even when that commit fails, and the
       commit's error is returned. */
    if (file->written) status = sqfs_commit(fs);
    file->open = 0;
    return status;
}

int sqfs_stat(struct sqfs *fs, const char *path, struct sqfs_stat *st) {
    uint32_t number;
    struct sqfs_inode node;
    int status = sqfs_resolve(fs, path, &number);
    if (status == 0) status = sqfs_inode_load(fs, number, &node);
    if (status < 0) return status;
    st->kind = node.kind;
    st->inode = number;
    st->size = node.size;
    st->mtime = node.mtime;
    return 0;
}

static int make_dir(struct sqfs *fs, const char *path) {
    uint32_t dir, number;
    const char *name;
    long length;
    int status = sqfs_resolve_parent(fs, path, &dir, &name, &length);
    /* The root, "." and ".." already exist, so they give SQFS_EEXIST when they resolve. Otherwise
       the resolve_parent error is returned. */
    if (status == SQFS_EINVAL) return sqfs_resolve(fs, path, &number) == 0 ? SQFS_EEXIST : status;
    if (status < 0) return status;
    status = sqfs_dir_find(fs, dir, name, length, &number, NULL);
    if (status == 0) return SQFS_EEXIST;
    if (status != SQFS_ENOENT) return status;
    return create(fs, dir, name, length, SQFS_KIND_DIR, &number);
}

int sqfs_mkdir(struct sqfs *fs, const char *path) {
    int status = begin(fs);
    return status < 0 ? status : finish(fs, make_dir(fs, path));
}

/* Removes the entry of path; want is the kind it must have. */
static int remove_entry(struct sqfs *fs, const char *path, int want) {
    uint32_t dir, number;
    const char *name;
    long length;
    int64_t offset = 0;
    struct sqfs_inode node;
    int status = sqfs_resolve_parent(fs, path, &dir, &name, &length);
    /* For directories, the root gives SQFS_EBUSY and "." or ".." give SQFS_EINVAL. For files, the
       resolve_parent error is returned unchanged. */
    if (status == SQFS_EINVAL && want == SQFS_KIND_DIR && sqfs_resolve(fs, path, &number) == 0)
        return number == SQFS_ROOT ? SQFS_EBUSY : SQFS_EINVAL;
    if (status == 0) status = sqfs_dir_find(fs, dir, name, length, &number, &offset);
    if (status == 0) status = sqfs_inode_load(fs, number, &node);
    if (status < 0) return status;
    if (want == SQFS_KIND_DIR && node.kind != SQFS_KIND_DIR) return SQFS_ENOTDIR;
    if (want == SQFS_KIND_FILE && node.kind == SQFS_KIND_DIR) return SQFS_EISDIR;
    if (want == SQFS_KIND_DIR) {
        status = sqfs_dir_empty(fs, number);
        if (status < 0) return status;
        if (!status) return SQFS_ENOTEMPTY;
    }
    if (is_open(fs, number)) return SQFS_EBUSY;
    /* The entry is zeroed where it lies rather than compacted. sqfs_readdir skips zeroed entries. */
    status = sqfs_dir_set(fs, dir, offset, 0);
    if (status == 0) status = release(fs, number);
    return status;
}

int sqfs_rmdir(struct sqfs *fs, const char *path) {
    int status = begin(fs);
    return status < 0 ? status : finish(fs, remove_entry(fs, path, SQFS_KIND_DIR));
}

int sqfs_unlink(struct sqfs *fs, const char *path) {
    int status = begin(fs);
    return status < 0 ? status : finish(fs, remove_entry(fs, path, SQFS_KIND_FILE));
}

/* Whether directory ancestor is dir or holds it at some depth. */
static int holds(struct sqfs *fs, uint32_t ancestor, uint32_t dir) {
    for (uint32_t steps = 0; steps <= fs->layout.inodes; steps++) {
        struct sqfs_inode node;
        int status;
        if (dir == ancestor) return 1;
        if (dir == SQFS_ROOT) return 0;
        status = sqfs_inode_load(fs, dir, &node);
        if (status < 0) return status;
        dir = node.parent;
    }
    return SQFS_ECORRUPT;
}

static int move(struct sqfs *fs, const char *from, const char *to) {
    uint32_t from_dir, to_dir, number, target;
    const char *from_name, *to_name;
    long from_length, to_length;
    int64_t from_offset = 0, to_offset = 0;
    struct sqfs_inode node, old;
    int status = sqfs_resolve_parent(fs, from, &from_dir, &from_name, &from_length);
    /* Moving the root is SQFS_EBUSY. Moving "." or ".." keeps SQFS_EINVAL. */
    if (status == SQFS_EINVAL && sqfs_resolve(fs, from, &number) == 0) return number == SQFS_ROOT ? SQFS_EBUSY : status;
    if (status == 0) status = sqfs_dir_find(fs, from_dir, from_name, from_length, &number, &from_offset);
    if (status == 0) status = sqfs_inode_load(fs, number, &node);
    if (status == 0) status = sqfs_resolve_parent(fs, to, &to_dir, &to_name, &to_length);
    if (status < 0) return status;
    if (node.kind == SQFS_KIND_DIR) {
        /* A directory cannot move into itself or below itself. For example, moving /a to /a/b/c
           gives to_dir /a/b, whose parent is /a, so the move is SQFS_EINVAL. */
        status = holds(fs, number, to_dir);
        if (status != 0) return status < 0 ? status : SQFS_EINVAL;
    }
    status = sqfs_dir_find(fs, to_dir, to_name, to_length, &target, &to_offset);
    if (status == 0) {
        /* Renaming onto an entry that already names the same inode succeeds and changes nothing. */
        if (target == number) return 0;
        status = sqfs_inode_load(fs, target, &old);
        if (status < 0) return status;
        if (node.kind == SQFS_KIND_DIR && old.kind != SQFS_KIND_DIR) return SQFS_ENOTDIR;
        if (node.kind != SQFS_KIND_DIR && old.kind == SQFS_KIND_DIR) return SQFS_EISDIR;
        if (old.kind == SQFS_KIND_DIR) {
            status = sqfs_dir_empty(fs, target);
            if (status < 0) return status;
            if (!status) return SQFS_ENOTEMPTY;
        }
        if (is_open(fs, target)) return SQFS_EBUSY;
        /* The target's entry takes the moved inode in place. */
        status = sqfs_dir_set(fs, to_dir, to_offset, number);
        /* The target's inode and blocks are freed only after its entry points at the moved inode. */
        if (status == 0) status = release(fs, target);
    } else if (status == SQFS_ENOENT) {
        /* Errors other than SQFS_ENOENT from the lookup skip every step below and are returned. */
        status = sqfs_dir_add(fs, to_dir, to_name, to_length, number);
    }
    /* The source entry is cleared last. Any earlier failure leaves finish to abort the whole
       rename. */
    if (status == 0) status = sqfs_dir_set(fs, from_dir, from_offset, 0);
    /* Directories record their parent for holds, so that link changes only when the containing
       directory does. */
    if (status == 0 && node.kind == SQFS_KIND_DIR && node.parent != to_dir) {
        node.parent = to_dir;
        status = sqfs_inode_store(fs, number, &node);
    }
    return status;
}

int sqfs_rename(struct sqfs *fs, const char *from, const char *to) {
    int status = begin(fs);
    return status < 0 ? status : finish(fs, move(fs, from, to));
}

/* *cursor counts entry slots. On return 1, the entry is filled and the cursor points past it; 0
   means no entry remains. For example, cursor 3 starts at offset 3 * SQFS_ENTRY_SIZE, and an entry
   found in slot 5 leaves the cursor at 6. */
int sqfs_readdir(struct sqfs *fs, const char *path, long *cursor, struct sqfs_dirent *entry) {
    uint32_t dir, number;
    struct sqfs_inode node;
    int status = sqfs_resolve(fs, path, &dir);
    if (status == 0) status = sqfs_inode_load(fs, dir, &node);
    if (status < 0) return status;
    if (node.kind != SQFS_KIND_DIR) return SQFS_ENOTDIR;
    for (int64_t offset = (int64_t)*cursor * SQFS_ENTRY_SIZE; offset < node.size; offset += SQFS_ENTRY_SIZE) {
        uint32_t block;
        int fresh;
        struct sqfs_buffer *b;
        const unsigned char *raw;
        struct sqfs_inode child;
        long length;
        status = sqfs_map(fs, &node, (uint64_t)offset / SQFS_BLOCK_SIZE, 0, &block, &fresh);
        if (status < 0) return status;
        /* Unmapped blocks and zeroed slots are skipped one entry at a time. */
        if (block == 0) continue;
        status = sqfs_buffer(fs, block, 0, &b);
        if (status < 0) return status;
        raw = b->data + offset % SQFS_BLOCK_SIZE;
        number = sqfs_get32(raw);
        if (number == 0) continue;
        /* The stored length byte is capped at SQFS_NAME_MAX, so entry->name needs room for that
           many bytes plus the terminator. */
        length = raw[4] > SQFS_NAME_MAX ? SQFS_NAME_MAX : raw[4];
        memcpy(entry->name, raw + 8, (size_t)length);
        entry->name[length] = 0;
        status = sqfs_inode_load(fs, number, &child);
        if (status < 0) return status;
        entry->inode = number;
        entry->kind = child.kind;
        entry->size = child.size;
        entry->mtime = child.mtime;
        *cursor = (long)(offset / SQFS_ENTRY_SIZE) + 1;
        return 1;
    }
    return 0;
}

int sqfs_statfs(struct sqfs *fs, struct sqfs_statfs *st) {
    st->block_size = SQFS_BLOCK_SIZE;
    st->total_blocks = fs->layout.blocks;
    /* Comes from the counter set by sqfs_count_free at mount, not from a fresh bitmap scan. */
    st->free_blocks = fs->free_blocks;
    st->inodes = fs->layout.inodes;
    return 0;
}

/* Returns fixed strings: 0 gives "Success", and any code not listed gives "Unknown error". */
const char *sqfs_strerror(int code) {
    switch (code) {
    case 0: return "Success";
    case SQFS_ENOENT: return "No such file or directory";
    case SQFS_EIO: return "Input/output error";
    case SQFS_EBADF: return "Bad file descriptor";
    case SQFS_ENOMEM: return "Cannot allocate memory";
    case SQFS_EBUSY: return "Device or resource busy";
    case SQFS_EEXIST: return "File exists";
    case SQFS_ENOTDIR: return "Not a directory";
    case SQFS_EISDIR: return "Is a directory";
    case SQFS_EINVAL: return "Invalid argument";
    case SQFS_EMFILE: return "Too many open files";
    case SQFS_EFBIG: return "File too large";
    case SQFS_ENOSPC: return "No space left on device";
    case SQFS_ENAMETOOLONG: return "File name too long";
    case SQFS_ENOTEMPTY: return "Directory not empty";
    case SQFS_ECORRUPT: return "Structure needs cleaning (the file system is damaged)";
    default: return "Unknown error";
    }
}
