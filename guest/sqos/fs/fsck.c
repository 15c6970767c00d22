/* The checker: every inode's blocks against the bitmap and one another,
   every directory entry against the inodes, and the tree's shape. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqfs_internal.h"

/* Checks a device by mounting it with a clock that always gives 0 and comparing its inodes,
   directories and bitmap. check_tree walks every used inode and marks the blocks it holds in
   owned. For directories it also counts each entry's target in references and records the naming
   directory in parents. A second pass checks link counts, parents and reachability from the root.
   check_bitmap then compares owned with the bitmap, so it must run after check_tree. Each problem
   is counted and, while it fits, added as a line to the caller's report. The count is returned,
   and a failed mount or read counts as one problem. */
struct check {
    struct sqfs *fs;
    char *report;
    /* Bytes available in report, terminator included. */
    long size;
    /* Bytes written so far, not counting the terminating zero. */
    long length;
    /* Counts every problem, including those whose line no longer fits. */
    int problems;
    unsigned char *owned;  /* per block: 1 once an inode (or the layout) has it */
    uint32_t *references;  /* per inode: the entries naming it */
    uint32_t *parents;     /* per inode: the directory whose entry names it */
};

static void problem(struct check *k, const char *line) {
    long n = (long)strlen(line);
    k->problems++;
    /* The line, a newline and the zero must fit. With size 10 and length 5, a 3-character line
       needs 10 bytes and fits; a 4-character one is dropped but still counted. */
    if (k->length + n + 2 > k->size) return;
    memcpy(k->report + k->length, line, (size_t)n);
    k->length += n;
    k->report[k->length++] = '\n';
    k->report[k->length] = 0;
}

static void claim(struct check *k, uint32_t inode, uint32_t block) {
    char line[96];
    /* Covers layout blocks too: an inode pointing into the journal, bitmap or inode table is
       reported here. */
    if (block < k->fs->layout.data_start || block >= k->fs->layout.blocks) {
        sprintf(line, "inode %lu: block %lu is outside the data area", (unsigned long)inode, (unsigned long)block);
        problem(k, line);
    } else if (k->owned[block]) {
        sprintf(line, "inode %lu: block %lu is in use twice", (unsigned long)inode, (unsigned long)block);
        problem(k, line);
    } else {
        k->owned[block] = 1;
    }
}

/* The blocks under pointer, which maps the file's blocks from first on
   (a span of 128^level); any that maps none below count, the file's
   number of blocks, lies past its end. */
static int walk(struct check *k, uint32_t inode, uint32_t pointer, int level, uint64_t first, uint64_t count) {
    uint32_t pointers[SQFS_POINTERS];
    uint64_t span = 1;
    char line[96];
    /* A zero pointer is a hole and maps nothing. */
    if (pointer == 0) return 0;
    /* The block is still claimed and descended after the report, so its children are checked too. */
    if (first >= count) {
        sprintf(line, "inode %lu: block %lu lies past the end of the file", (unsigned long)inode, (unsigned long)pointer);
        problem(k, line);
    }
    claim(k, inode, pointer);
    /* Out-of-range pointers are not read as indirect blocks, so a bad pointer cannot send the walk
       off the disk. */
    if (level == 0 || pointer < k->fs->layout.data_start || pointer >= k->fs->layout.blocks) return 0;
    /* span is how many file blocks each child covers: 1 at level 1, 128 at level 2 and 16384 at
       level 3. */
    for (int i = 1; i < level; i++) span *= SQFS_POINTERS;
    {
        struct sqfs_buffer *b;
        /* The pointers are copied out because the recursive sqfs_buffer calls below may reuse this
           cache slot. */
        int status = sqfs_buffer(k->fs, pointer, 0, &b);
        if (status < 0) return status;
        for (int i = 0; i < SQFS_POINTERS; i++) pointers[i] = sqfs_get32(b->data + 4 * i);
    }
    for (int i = 0; i < SQFS_POINTERS; i++) {
        int status = walk(k, inode, pointers[i], level - 1, first + (uint64_t)i * span, count);
        if (status < 0) return status;
    }
    return 0;
}

static int check_blocks(struct check *k, uint32_t inode, const struct sqfs_inode *node) {
    /* Rounded up: a 513-byte file has 2 blocks and an empty one has 0. */
    uint64_t count = ((uint64_t)node->size + SQFS_BLOCK_SIZE - 1) / SQFS_BLOCK_SIZE;
    /* Indirect block i starts where the previous ones end, covering 128, then 128 squared, then
       128 cubed file blocks. */
    uint64_t first = SQFS_DIRECT, span = SQFS_POINTERS;
    int status = 0;
    for (int i = 0; i < SQFS_DIRECT && status == 0; i++) status = walk(k, inode, node->direct[i], 0, (uint64_t)i, count);
    for (int i = 0; i < 3 && status == 0; i++) {
        status = walk(k, inode, node->indirect[i], i + 1, first, count);
        first += span;
        span *= SQFS_POINTERS;
    }
    return status;
}

static int name_ok(const unsigned char *entry) {
    /* Entry layout: inode number in bytes 0 to 3, name length in byte 4, name from byte 8. */
    long length = entry[4];
    if (length < 1 || length > SQFS_NAME_MAX) return 0;
    /* . and .. are not stored as entries; path lookup handles them itself. */
    if ((length == 1 && entry[8] == '.') || (length == 2 && entry[8] == '.' && entry[9] == '.')) return 0;
    for (long i = 0; i < length; i++) {
        if (entry[8 + i] == 0 || entry[8 + i] == '/') return 0;
    }
    return 1;
}

/* Every entry of directory dir: a valid name, unique, naming a used
   inode. */
static int check_entries(struct check *k, uint32_t dir, struct sqfs_inode *node) {
    char line[200];
    if (node->size % SQFS_ENTRY_SIZE != 0) {
        sprintf(line, "directory %lu: size %ld is not a whole number of entries", (unsigned long)dir, (long)node->size);
        problem(k, line);
    }
    for (int64_t offset = 0; offset + SQFS_ENTRY_SIZE <= node->size; offset += SQFS_ENTRY_SIZE) {
        unsigned char entry[SQFS_ENTRY_SIZE];
        uint32_t block, number;
        int fresh;
        struct sqfs_buffer *b;
        struct sqfs_inode child;
        int status = sqfs_map(k->fs, node, (uint64_t)offset / SQFS_BLOCK_SIZE, 0, &block, &fresh);
        /* A missing directory block is reported once, and its entries are skipped as a whole. */
        if (status < 0 || block == 0) {
            sprintf(line, "directory %lu: no block at offset %ld", (unsigned long)dir, (long)offset);
            problem(k, line);
            /* Moves to the last entry position of this block so the loop's step lands on the next
               block. At offset 640 it becomes 1024 minus one entry, then 1024. */
            offset += SQFS_BLOCK_SIZE - SQFS_ENTRY_SIZE - offset % SQFS_BLOCK_SIZE;
            continue;
        }
        status = sqfs_buffer(k->fs, block, 0, &b);
        if (status < 0) return status;
        memcpy(entry, b->data + offset % SQFS_BLOCK_SIZE, SQFS_ENTRY_SIZE);
        number = sqfs_get32(entry);
        /* Inode 0 marks an unused entry. */
        if (number == 0) continue;
        if (!name_ok(entry)) {
            sprintf(line, "directory %lu: entry at offset %ld has a bad name", (unsigned long)dir, (long)offset);
            problem(k, line);
            continue;
        }
        if (number > k->fs->layout.inodes) {
            sprintf(line, "directory %lu: '%.*s' names inode %lu, which does not exist", (unsigned long)dir, (int)entry[4],
                    (const char *)entry + 8, (unsigned long)number);
            problem(k, line);
            continue;
        }
        status = sqfs_inode_load(k->fs, number, &child);
        if (status < 0) return status;
        if (child.kind == 0) {
            sprintf(line, "directory %lu: '%.*s' names free inode %lu", (unsigned long)dir, (int)entry[4],
                    (const char *)entry + 8, (unsigned long)number);
            problem(k, line);
            continue;
        }
        {
            uint32_t found;
            int64_t first;
            status = sqfs_dir_find(k->fs, dir, (const char *)entry + 8, entry[4], &found, &first);
            if (status < 0) return status;
            /* sqfs_dir_find gives the first entry with this name, so finding it at another offset
               means an earlier entry has the same name. */
            if (first != offset) {
                sprintf(line, "directory %lu: '%.*s' is there twice", (unsigned long)dir, (int)entry[4], (const char *)entry + 8);
                problem(k, line);
            }
        }
        k->references[number]++;
        /* parents keeps the last directory that names the inode; it is used only when references
           shows exactly one. */
        k->parents[number] = dir;
    }
    return 0;
}

static int check_tree(struct check *k) {
    const struct sqfs_layout *l = &k->fs->layout;
    char line[96];
    int status;
    /* Layout blocks count as owned, so check_bitmap expects them marked in use. */
    for (uint32_t b = 0; b < l->data_start; b++) k->owned[b] = 1;
    for (uint32_t i = 1; i <= l->inodes; i++) {
        struct sqfs_inode node;
        status = sqfs_inode_load(k->fs, i, &node);
        if (status < 0) return status;
        if (node.kind == 0) continue;
        if (node.kind != SQFS_KIND_FILE && node.kind != SQFS_KIND_DIR) {
            sprintf(line, "inode %lu: unknown kind %d", (unsigned long)i, node.kind);
            problem(k, line);
            continue;
        }
        /* A negative size gives no sensible block count, so the inode is passed over before its
           blocks are walked. */
        if (node.size < 0) {
            sprintf(line, "inode %lu: negative size", (unsigned long)i);
            problem(k, line);
            continue;
        }
        status = check_blocks(k, i, &node);
        if (status == 0 && node.kind == SQFS_KIND_DIR) status = check_entries(k, i, &node);
        if (status < 0) return status;
    }
    /* Needs references and parents complete, so it runs as a second pass over all inodes. */
    for (uint32_t i = 1; i <= l->inodes; i++) {
        struct sqfs_inode node;
        status = sqfs_inode_load(k->fs, i, &node);
        if (status < 0) return status;
        if (node.kind != SQFS_KIND_FILE && node.kind != SQFS_KIND_DIR) continue;
        if (i == SQFS_ROOT) {
            if (k->references[i] != 0) problem(k, "the root directory has an entry naming it");
            /* The root's parent is itself, so .. at the root stays there. */
            if (node.kind != SQFS_KIND_DIR || node.parent != SQFS_ROOT) problem(k, "the root is not a directory of its own");
            continue;
        }
        if (k->references[i] != 1) {
            sprintf(line, "inode %lu: named by %lu entries, not 1", (unsigned long)i, (unsigned long)k->references[i]);
            problem(k, line);
            continue;
        }
        /* The stored parent is what .. follows, so it must match the directory that names this
           one. */
        if (node.kind == SQFS_KIND_DIR && node.parent != k->parents[i]) {
            sprintf(line, "directory %lu: its parent is %lu, but directory %lu holds it", (unsigned long)i,
                    (unsigned long)node.parent, (unsigned long)k->parents[i]);
            problem(k, line);
        }
        /* Up the entries to the root: a cycle never gets there. */
        {
            uint32_t at = k->parents[i];
            uint32_t steps = 0;
            /* Follows parents while each step is named exactly once. A cycle never reaches the
               root and ends once steps passes the inode count: directories 5 and 6 naming each
               other alternate until that bound. An inode named zero or several times also stops
               the walk. */
            while (at != SQFS_ROOT && steps <= l->inodes && k->references[at] == 1) {
                at = k->parents[at];
                steps++;
            }
            if (at != SQFS_ROOT) {
                sprintf(line, "inode %lu: cannot be reached from the root", (unsigned long)i);
                problem(k, line);
            }
        }
    }
    return 0;
}

static int check_bitmap(struct check *k) {
    const struct sqfs_layout *l = &k->fs->layout;
    char line[96];
    /* Every block, layout blocks included, is compared both ways. */
    for (uint32_t b = 0; b < l->blocks; b++) {
        int used = 0;
        int status = sqfs_bit(k->fs, b, &used);
        if (status < 0) return status;
        if (used && !k->owned[b]) {
            sprintf(line, "block %lu: marked in use, but nothing has it", (unsigned long)b);
            problem(k, line);
        } else if (!used && k->owned[b]) {
            sprintf(line, "block %lu: in use, but marked free", (unsigned long)b);
            problem(k, line);
        }
    }
    return 0;
}

static int64_t zero_time(void) { return 0; }

int sqfs_fsck(const struct sqfs_device *device, char *report, long size) {
    struct check k;
    int status;
    memset(&k, 0, sizeof k);
    k.report = report;
    k.size = size;
    /* With size 0 report is never touched, since problem's room check then always fails. */
    if (size > 0) report[0] = 0;
    status = sqfs_mount(&k.fs, device, zero_time, 0);
    if (status < 0) {
        char line[120];
        sprintf(line, "cannot mount: %s", sqfs_strerror(status));
        problem(&k, line);
        return k.problems;
    }
    /* One byte per block, zeroed by calloc. */
    k.owned = calloc(k.fs->layout.blocks, 1);
    /* One more than the inode count, so inode numbers, which start at 1, index directly. */
    k.references = calloc((size_t)k.fs->layout.inodes + 1, sizeof *k.references);
    k.parents = calloc((size_t)k.fs->layout.inodes + 1, sizeof *k.parents);
    /* On allocation failure the checks are skipped and the failure becomes one reported problem;
       free of NULL pointers does nothing. */
    if (!k.owned || !k.references || !k.parents) status = SQFS_ENOMEM;
    if (status == 0) status = check_tree(&k);
    if (status == 0) status = check_bitmap(&k);
    free(k.owned);
    free(k.references);
    free(k.parents);
    /* Unmounted whether or not the checks succeeded. */
    sqfs_unmount(k.fs);
    if (status < 0) {
        char line[120];
        sprintf(line, "cannot check: %s", sqfs_strerror(status));
        problem(&k, line);
    }
    return k.problems;
}

