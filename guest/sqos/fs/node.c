/* The free-block bitmap, inodes, block maps, directories and paths. */
#include <string.h>

#include "sqfs_internal.h"

/* Builds the file system's structures above the cache: disk layout, free-block bitmap, inode
   table, each file's block map, directory entries and path lookup. The layout orders the disk as
   block 0, journal, bitmap, inode table, then data. Changes are made in cache buffers and marked
   dirty, so they wait for the next commit. fs->free_blocks follows the bitmap so allocation can
   fail before changing anything. sqfs_map turns a file block index into a disk block through
   direct pointers and up to three levels of 128-pointer indirect blocks. Directories are files of
   fixed-size entries reached through it, and paths resolve from the root one name at a time. */
void sqfs_compute_layout(uint32_t blocks, struct sqfs_layout *l) {
    l->blocks = blocks;
    /* Rounded up, so a partly used last bitmap block is counted. */
    l->bitmap_blocks = (blocks + SQFS_BITS_PER_BLOCK - 1) / SQFS_BITS_PER_BLOCK;
    /* A transaction holds every bitmap block (a file as large as the disk
       freed at once) and the few other blocks of one operation. */
    l->journal_start = 1;
    l->journal_blocks = 1 + l->bitmap_blocks + 24;
    /* The bitmap follows the journal directly; block 0 lies before the journal. */
    l->bitmap_start = l->journal_start + l->journal_blocks;
    /* An inode for every 4 KiB. */
    l->inodes = blocks / 8 < 16 ? 16 : (blocks / 8 + 3) / 4 * 4;
    l->inode_blocks = l->inodes / SQFS_INODES_PER_BLOCK;
    l->inode_start = l->bitmap_start + l->bitmap_blocks;
    l->data_start = l->inode_start + l->inode_blocks;
}

static int bitmap_byte(struct sqfs *fs, uint32_t block, struct sqfs_buffer **buffer, long *byte, int *mask) {
    /* The status is returned after byte and mask are set, and callers must check it before using
       *buffer. */
    int status = sqfs_buffer(fs, fs->layout.bitmap_start + block / SQFS_BITS_PER_BLOCK, 0, buffer);
    *byte = (long)(block / 8 % SQFS_BLOCK_SIZE);
    *mask = 0x80 >> (block % 8);
    return status;
}

int sqfs_bit(struct sqfs *fs, uint32_t block, int *used) {
    struct sqfs_buffer *b;
    long byte;
    int mask;
    int status = bitmap_byte(fs, block, &b, &byte, &mask);
    if (status == 0) *used = (b->data[byte] & mask) != 0;
    return status;
}

int sqfs_count_free(struct sqfs *fs) {
    uint32_t free_blocks = 0;
    for (uint32_t i = 0; i < fs->layout.bitmap_blocks; i++) {
        struct sqfs_buffer *b;
        int status = sqfs_buffer(fs, fs->layout.bitmap_start + i, 0, &b);
        if (status < 0) return status;
        for (long k = 0; k < SQFS_BLOCK_SIZE; k++) {
            /* first is the block number of this byte's high bit. */
            uint32_t first = i * SQFS_BITS_PER_BLOCK + (uint32_t)k * 8;
            int bits = b->data[k];
            /* Full bytes are passed over whole, and bytes past the last block are ignored. */
            if (bits == 0xFF || first >= fs->layout.blocks) continue;
            for (int bit = 0; bit < 8; bit++) {
                /* Bits of the final byte beyond the disk's end are not counted as free. */
                if (!(bits & (0x80 >> bit)) && first + (uint32_t)bit < fs->layout.blocks) free_blocks++;
            }
        }
    }
    fs->free_blocks = free_blocks;
    /* Also resets the value that sqfs_abort falls back to. */
    fs->free_at_commit = free_blocks;
    return 0;
}

/* Next fit from the last allocation; whole bytes in use are passed over
   by one comparison. */
int sqfs_block_alloc(struct sqfs *fs, uint32_t *block) {
    const struct sqfs_layout *l = &fs->layout;
    /* Only data blocks are searched. tried counts the block positions passed, so each is looked at
       once per call. */
    uint32_t span = l->blocks - l->data_start;
    uint32_t candidate = fs->allocation_hint;
    /* The running count answers a full disk without touching the bitmap. */
    if (fs->free_blocks == 0) return SQFS_ENOSPC;
    for (uint32_t tried = 0; tried < span;) {
        struct sqfs_buffer *b;
        long byte;
        int mask;
        int status;
        /* Wraps back to the start of the data area, and also moves a hint that lies outside it. */
        if (candidate < l->data_start || candidate >= l->blocks) candidate = l->data_start;
        status = bitmap_byte(fs, candidate, &b, &byte, &mask);
        if (status < 0) return status;
        if (b->data[byte] == 0xFF) {
            /* (candidate | 7) + 1 is the first block of the next byte: from 21, 21 | 7 = 23, so
               next is 24 and tried grows by 3. */
            uint32_t next = (candidate | 7) + 1;
            tried += next - candidate;
            candidate = next;
            continue;
        }
        if (!(b->data[byte] & mask)) {
            b->data[byte] = (unsigned char)(b->data[byte] | mask);
            sqfs_buffer_dirty(fs, b);
            fs->free_blocks--;
            /* The next search starts right after this block. */
            fs->allocation_hint = candidate + 1;
            *block = candidate;
            return 0;
        }
        candidate++;
        tried++;
    }
    return SQFS_ENOSPC;
}

int sqfs_block_free(struct sqfs *fs, uint32_t block) {
    struct sqfs_buffer *b;
    long byte;
    int mask;
    int status;
    /* Blocks outside the data area and blocks already free are both refused as corruption, so a
       double free is caught. */
    if (block < fs->layout.data_start || block >= fs->layout.blocks) return SQFS_ECORRUPT;
    status = bitmap_byte(fs, block, &b, &byte, &mask);
    if (status < 0) return status;
    if (!(b->data[byte] & mask)) return SQFS_ECORRUPT;
    b->data[byte] = (unsigned char)(b->data[byte] & ~mask);
    sqfs_buffer_dirty(fs, b);
    fs->free_blocks++;
    return 0;
}

static int inode_place(struct sqfs *fs, uint32_t number, struct sqfs_buffer **b, long *offset) {
    if (number == 0 || number > fs->layout.inodes) return SQFS_ECORRUPT;
    *offset = (long)((number - 1) % SQFS_INODES_PER_BLOCK) * SQFS_INODE_SIZE;
    return sqfs_buffer(fs, fs->layout.inode_start + (number - 1) / SQFS_INODES_PER_BLOCK, 0, b);
}

int sqfs_inode_load(struct sqfs *fs, uint32_t number, struct sqfs_inode *node) {
    struct sqfs_buffer *b;
    long offset;
    int status = inode_place(fs, number, &b, &offset);
    const unsigned char *p;
    if (status < 0) return status;
    p = b->data + offset;
    /* Record layout, big-endian: kind in bytes 0 and 1, size at 8, mtime at 16, direct pointers
       from 24, the three indirect pointers at 104 and parent at 116. */
    node->kind = (int)sqfs_get16(p);
    node->size = (int64_t)sqfs_get64(p + 8);
    node->mtime = (int64_t)sqfs_get64(p + 16);
    for (int i = 0; i < SQFS_DIRECT; i++) node->direct[i] = sqfs_get32(p + 24 + 4 * i);
    for (int i = 0; i < 3; i++) node->indirect[i] = sqfs_get32(p + 104 + 4 * i);
    node->parent = sqfs_get32(p + 116);
    return 0;
}

int sqfs_inode_store(struct sqfs *fs, uint32_t number, const struct sqfs_inode *node) {
    struct sqfs_buffer *b;
    long offset;
    int status = inode_place(fs, number, &b, &offset);
    unsigned char *p;
    if (status < 0) return status;
    p = b->data + offset;
    /* The record is cleared first, so bytes that no field uses stay zero. */
    memset(p, 0, SQFS_INODE_SIZE);
    sqfs_put16(p, (uint32_t)node->kind);
    sqfs_put64(p + 8, (uint64_t)node->size);
    sqfs_put64(p + 16, (uint64_t)node->mtime);
    for (int i = 0; i < SQFS_DIRECT; i++) sqfs_put32(p + 24 + 4 * i, node->direct[i]);
    for (int i = 0; i < 3; i++) sqfs_put32(p + 104 + 4 * i, node->indirect[i]);
    sqfs_put32(p + 116, node->parent);
    /* The inode block is marked dirty, so the change goes out with the next commit. */
    sqfs_buffer_dirty(fs, b);
    return 0;
}

int sqfs_inode_alloc(struct sqfs *fs, int kind, uint32_t parent, uint32_t *number) {
    uint32_t count = fs->layout.inodes;
    for (uint32_t tried = 0; tried < count; tried++) {
        /* The search starts just after the hint and wraps: with 64 inodes and hint 64, the first
           candidate is 1. A hint of 0 also starts at 1. */
        uint32_t candidate = (fs->inode_hint + tried) % count + 1;
        struct sqfs_buffer *b;
        long offset;
        int status = inode_place(fs, candidate, &b, &offset);
        if (status < 0) return status;
        /* Kind 0 marks a free inode. */
        if (sqfs_get16(b->data + offset) == 0) {
            struct sqfs_inode node;
            memset(&node, 0, sizeof node);
            node.kind = kind;
            node.mtime = fs->now();
            /* Only directories keep a parent; files get 0. */
            node.parent = kind == SQFS_KIND_DIR ? parent : 0;
            fs->inode_hint = candidate;
            *number = candidate;
            /* Storing the new kind is what marks the inode used. */
            return sqfs_inode_store(fs, candidate, &node);
        }
    }
    return SQFS_ENOSPC;
}

/* A new indirect block: zeros, journaled like all metadata. */
static int new_indirect(struct sqfs *fs, uint32_t *block) {
    struct sqfs_buffer *b;
    int status = sqfs_block_alloc(fs, block);
    /* fresh gives a zeroed buffer without a read, so every pointer in the new block starts as a
       hole. */
    if (status == 0) status = sqfs_buffer(fs, *block, 1, &b);
    if (status == 0) sqfs_buffer_dirty(fs, b);
    return status;
}

int sqfs_map(struct sqfs *fs, struct sqfs_inode *node, uint64_t index, int allocate, uint32_t *block, int *fresh) {
    uint32_t *root;
    uint32_t current;
    int levels, status;
    *fresh = 0;
    if (index < SQFS_DIRECT) {
        root = &node->direct[index];
        levels = 0;
    } else {
        uint64_t span = SQFS_POINTERS;
        index -= SQFS_DIRECT;
        levels = 1;
        /* Subtracts each level's reach until index fits. Index SQFS_DIRECT + 130 becomes 130, then
           2 with span 16384 at level 2. So the path uses indirect[1], slot 0 there, and slot 2 in
           the next block. */
        while (index >= span) {
            index -= span;
            span *= SQFS_POINTERS;
            /* Past the range that triple indirect blocks cover. */
            if (++levels > 3) return SQFS_EFBIG;
        }
        root = &node->indirect[levels - 1];
    }
    if (allocate) {
        /* Every block that the path lacks must be there to take, so that a
           full disk leaves no indirect block without its data. */
        uint32_t needed = 0, probe = *root;
        /* Walks the existing path until it meets a zero. A zero at level L means L indirect blocks
           plus the data block are missing, so a double indirect block whose slot is zero needs 2. */
        for (int level = levels; level >= 0; level--) {
            if (probe == 0) {
                needed = (uint32_t)level + 1;
                break;
            }
            if (level > 0) {
                struct sqfs_buffer *b;
                int shift = 7 * (level - 1);
                status = sqfs_buffer(fs, probe, 0, &b);
                if (status < 0) return status;
                probe = sqfs_get32(b->data + 4 * ((index >> shift) % SQFS_POINTERS));
            }
        }
        /* Checked before anything is allocated, so a full disk leaves the map unchanged. */
        if (needed > fs->free_blocks) return SQFS_ENOSPC;
    }
    current = *root;
    if (current == 0) {
        if (!allocate) {
            *block = 0;
            return 0;
        }
        /* A missing top block is a zeroed, journaled indirect block when levels is above 0, and
           otherwise the data block itself. */
        status = levels > 0 ? new_indirect(fs, &current) : sqfs_block_alloc(fs, &current);
        if (status < 0) return status;
        *root = current;
        /* fresh tells the caller the data block is new, so it can be zeroed instead of read. */
        if (levels == 0) *fresh = 1;
    }
    for (int level = levels; level > 0; level--) {
        struct sqfs_buffer *b;
        /* Seven bits of index per level, since 128 pointers fill a block. For index 130 at level 2
           the slot is (130 >> 7) % 128 = 1, byte 4; at level 1 it is 130 % 128 = 2, byte 8. */
        long slot = (long)((index >> (7 * (level - 1))) % SQFS_POINTERS) * 4;
        uint32_t next;
        status = sqfs_buffer(fs, current, 0, &b);
        if (status < 0) return status;
        next = sqfs_get32(b->data + slot);
        if (next == 0) {
            if (!allocate) {
                *block = 0;
                return 0;
            }
            /* The last level allocates the data block, and higher levels a new indirect block. */
            status = level > 1 ? new_indirect(fs, &next) : sqfs_block_alloc(fs, &next);
            if (status < 0) return status;
            if (level == 1) *fresh = 1;
            /* The allocation may have moved the indirect block out. */
            status = sqfs_buffer(fs, current, 0, &b);
            if (status < 0) return status;
            sqfs_put32(b->data + slot, next);
            sqfs_buffer_dirty(fs, b);
        }
        current = next;
    }
    /* Pointers outside the data area mean a damaged map and are refused rather than returned. */
    if (current < fs->layout.data_start || current >= fs->layout.blocks) return SQFS_ECORRUPT;
    *block = current;
    return 0;
}

static int free_tree(struct sqfs *fs, uint32_t block, int level) {
    uint32_t pointers[SQFS_POINTERS];
    struct sqfs_buffer *b;
    int status;
    if (block == 0) return 0;
    if (level > 0) {
        status = sqfs_buffer(fs, block, 0, &b);
        if (status < 0) return status;
        /* Pointers are copied out first because the recursive calls may reuse this cache slot. */
        for (int i = 0; i < SQFS_POINTERS; i++) pointers[i] = sqfs_get32(b->data + 4 * i);
        for (int i = 0; i < SQFS_POINTERS; i++) {
            status = free_tree(fs, pointers[i], level - 1);
            if (status < 0) return status;
        }
    }
    /* Children are freed before the block that points to them. */
    return sqfs_block_free(fs, block);
}

int sqfs_free_blocks(struct sqfs *fs, struct sqfs_inode *node) {
    int status = 0;
    for (int i = 0; i < SQFS_DIRECT && status == 0; i++) status = free_tree(fs, node->direct[i], 0);
    for (int i = 0; i < 3 && status == 0; i++) status = free_tree(fs, node->indirect[i], i + 1);
    if (status < 0) return status;
    /* The map and size are cleared only in the caller's copy once every block is free; the caller
       stores it. */
    memset(node->direct, 0, sizeof node->direct);
    memset(node->indirect, 0, sizeof node->indirect);
    node->size = 0;
    return 0;
}

/* Calls visit for each used entry of directory dir (its bytes, and where
   it lies) until visit gives non-zero, which is then returned. */
static int dir_scan(struct sqfs *fs, uint32_t dir, int (*visit)(const unsigned char *entry, int64_t offset, void *context),
                    void *context) {
    struct sqfs_inode node;
    int status = sqfs_inode_load(fs, dir, &node);
    if (status < 0) return status;
    if (node.kind != SQFS_KIND_DIR) return SQFS_ENOTDIR;
    /* One block at a time; holes in the directory are skipped. */
    for (int64_t offset = 0; offset < node.size; offset += SQFS_BLOCK_SIZE) {
        uint32_t block;
        int fresh;
        struct sqfs_buffer *b;
        status = sqfs_map(fs, &node, (uint64_t)offset / SQFS_BLOCK_SIZE, 0, &block, &fresh);
        if (status < 0) return status;
        if (block == 0) continue;
        status = sqfs_buffer(fs, block, 0, &b);
        if (status < 0) return status;
        /* Only entries below the directory's size are visited, since the last block may be partly
           used. */
        for (int k = 0; k < SQFS_ENTRIES_PER_BLOCK && offset + k * SQFS_ENTRY_SIZE < node.size; k++) {
            const unsigned char *entry = b->data + k * SQFS_ENTRY_SIZE;
            if (sqfs_get32(entry) == 0) continue;
            status = visit(entry, offset + k * SQFS_ENTRY_SIZE, context);
            if (status != 0) return status;
        }
    }
    return 0;
}

struct find_request {
    const char *name;
    long length;
    uint32_t inode;
    int64_t offset;
};

static int find_visit(const unsigned char *entry, int64_t offset, void *context) {
    struct find_request *request = context;
    /* The stored length byte is compared first, so a name that is a prefix of another does not
       match. */
    if (entry[4] != request->length || memcmp(entry + 8, request->name, (size_t)request->length) != 0) return 0;
    request->inode = sqfs_get32(entry);
    request->offset = offset;
    return 1;
}

int sqfs_dir_find(struct sqfs *fs, uint32_t dir, const char *name, long length, uint32_t *inode, int64_t *offset) {
    struct find_request request;
    int status;
    request.name = name;
    request.length = length;
    status = dir_scan(fs, dir, find_visit, &request);
    if (status < 0) return status;
    /* dir_scan gives 0 when no visit stopped it, meaning the name is not there. */
    if (status == 0) return SQFS_ENOENT;
    *inode = request.inode;
    if (offset) *offset = request.offset;
    return 0;
}

static int any_visit(const unsigned char *entry, int64_t offset, void *context) {
    (void)entry;
    (void)offset;
    (void)context;
    return 1;
}

int sqfs_dir_empty(struct sqfs *fs, uint32_t dir) {
    int status = dir_scan(fs, dir, any_visit, NULL);
    /* any_visit stops at the first used entry, so a scan result of 1 means not empty and gives 0,
       and a result of 0 gives 1. */
    return status < 0 ? status : status == 0;
}

static int touch_dir(struct sqfs *fs, uint32_t dir) {
    struct sqfs_inode node;
    int status = sqfs_inode_load(fs, dir, &node);
    if (status < 0) return status;
    node.mtime = fs->now();
    return sqfs_inode_store(fs, dir, &node);
}

/* The entry at offset (within the directory's size) of directory dir. */
static int entry_buffer(struct sqfs *fs, uint32_t dir, int64_t offset, struct sqfs_buffer **b) {
    struct sqfs_inode node;
    uint32_t block;
    int fresh;
    int status = sqfs_inode_load(fs, dir, &node);
    if (status == 0) status = sqfs_map(fs, &node, (uint64_t)offset / SQFS_BLOCK_SIZE, 0, &block, &fresh);
    /* A hole inside the directory's size cannot hold an entry, so it counts as corruption. */
    if (status == 0 && block == 0) status = SQFS_ECORRUPT;
    if (status == 0) status = sqfs_buffer(fs, block, 0, b);
    return status;
}

int sqfs_dir_set(struct sqfs *fs, uint32_t dir, int64_t offset, uint32_t inode) {
    struct sqfs_buffer *b;
    int status = entry_buffer(fs, dir, offset, &b);
    if (status < 0) return status;
    unsigned char *entry = b->data + offset % SQFS_BLOCK_SIZE;
    /* Inode 0 clears the whole entry, name included. Any other number replaces only the number and
       keeps the name. */
    if (inode == 0) memset(entry, 0, SQFS_ENTRY_SIZE);
    else sqfs_put32(entry, inode);
    sqfs_buffer_dirty(fs, b);
    /* The directory's mtime is updated on every change to an entry. */
    return touch_dir(fs, dir);
}

/* An unused entry: the first in the directory, else a new one at its end. */
static int free_entry(struct sqfs *fs, uint32_t dir, int64_t *offset) {
    struct sqfs_inode node;
    int status = sqfs_inode_load(fs, dir, &node);
    if (status < 0) return status;
    for (int64_t at = 0; at < node.size; at += SQFS_ENTRY_SIZE) {
        struct sqfs_buffer *b;
        /* Entries are read a block at a time when at reaches a block's start; the other positions
           of at only advance toward the next block. */
        if (at % SQFS_BLOCK_SIZE == 0) {
            status = entry_buffer(fs, dir, at, &b);
            if (status < 0) return status;
            for (int k = 0; k < SQFS_ENTRIES_PER_BLOCK && at + k * SQFS_ENTRY_SIZE < node.size; k++) {
                if (sqfs_get32(b->data + k * SQFS_ENTRY_SIZE) == 0) {
                    *offset = at + k * SQFS_ENTRY_SIZE;
                    return 0;
                }
            }
        }
    }
    *offset = node.size;
    return 0;
}

int sqfs_dir_add(struct sqfs *fs, uint32_t dir, const char *name, long length, uint32_t inode) {
    struct sqfs_inode node;
    struct sqfs_buffer *b;
    int64_t offset = 0;
    unsigned char *entry;
    int status = free_entry(fs, dir, &offset);
    if (status == 0) status = sqfs_inode_load(fs, dir, &node);
    if (status < 0) return status;
    if (offset == node.size) {
        uint32_t block;
        int fresh;
        /* Appending may need a new block; when fresh is set, the buffer is zeroed rather than
           read. */
        status = sqfs_map(fs, &node, (uint64_t)offset / SQFS_BLOCK_SIZE, 1, &block, &fresh);
        if (status < 0) return status;
        status = sqfs_buffer(fs, block, fresh, &b);
        if (status < 0) return status;
        /* The directory grows by exactly one entry; the rest of a new block is reached by later
           appends. */
        node.size += SQFS_ENTRY_SIZE;
    } else {
        status = entry_buffer(fs, dir, offset, &b);
        if (status < 0) return status;
    }
    entry = b->data + offset % SQFS_BLOCK_SIZE;
    memset(entry, 0, SQFS_ENTRY_SIZE);
    sqfs_put32(entry, inode);
    entry[4] = (unsigned char)length;
    memcpy(entry + 8, name, (size_t)length);
    sqfs_buffer_dirty(fs, b);
    node.mtime = fs->now();
    /* Storing the inode saves the new size, any block-map change made by sqfs_map, and the mtime. */
    return sqfs_inode_store(fs, dir, &node);
}

/* The next name of a path: its start and length, and the rest after it. */
static const char *next_name(const char *path, long *length) {
    long n = 0;
    while (*path == '/') path++;
    while (path[n] && path[n] != '/') n++;
    *length = n;
    return path;
}

static int step(struct sqfs *fs, uint32_t *at, const char *name, long length) {
    struct sqfs_inode node;
    int status;
    if (length > SQFS_NAME_MAX) return SQFS_ENAMETOOLONG;
    status = sqfs_inode_load(fs, *at, &node);
    if (status < 0) return status;
    if (node.kind != SQFS_KIND_DIR) return SQFS_ENOTDIR;
    if (length == 1 && name[0] == '.') return 0;
    if (length == 2 && name[0] == '.' && name[1] == '.') {
        /* .. at the root stays at the root. */
        if (*at != SQFS_ROOT) *at = node.parent;
        return 0;
    }
    /* The found inode is written into *at and becomes the directory for the next name. */
    return sqfs_dir_find(fs, *at, name, length, at, NULL);
}

int sqfs_resolve(struct sqfs *fs, const char *path, uint32_t *inode) {
    uint32_t at = SQFS_ROOT;
    long length;
    /* An empty path, or one of only slashes, resolves to the root. */
    for (const char *name = next_name(path, &length); length > 0; name = next_name(name + length, &length)) {
        int status = step(fs, &at, name, length);
        if (status < 0) return status;
    }
    *inode = at;
    return 0;
}

int sqfs_resolve_parent(struct sqfs *fs, const char *path, uint32_t *dir, const char **last, long *last_length) {
    uint32_t at = SQFS_ROOT;
    long length;
    const char *name = next_name(path, &length);
    /* A path with no name, such as "" or "/", has no parent to give. */
    if (length == 0) return SQFS_EINVAL;
    for (;;) {
        long following;
        /* Looks ahead without moving. When nothing follows, name is the last component, so "a/b/"
           gives b. */
        next_name(name + length, &following);
        if (following == 0) break;
        int status = step(fs, &at, name, length);
        if (status < 0) return status;
        name = next_name(name + length, &length);
    }
    /* The last name never goes through step, so its length is checked here. */
    if (length > SQFS_NAME_MAX) return SQFS_ENAMETOOLONG;
    /* A last name of . or .. is refused, matching fsck's name_ok, which rejects both in entries. */
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) return SQFS_EINVAL;
    *dir = at;
    *last = name;
    *last_length = length;
    return 0;
}
