/* The block cache and the journal: reads are cached; metadata changes stay
   in the cache, dirty, until a commit writes them through the journal. */
#include <stdlib.h>
#include <string.h>

#include "sqfs_internal.h"

/* Keeps a fixed set of block buffers between the file system and its device, and makes metadata
   changes atomic through a journal. sqfs_buffer finds a block or loads it into the least recently
   used clean slot. Callers change its bytes and mark it with sqfs_buffer_dirty; dirty slots are
   never evicted. They wait until sqfs_commit copies them to journal slots, writes a checksummed
   header naming their home blocks, then writes them home. sqfs_reserve commits early, sqfs_abort
   drops uncommitted changes, and sqfs_replay redoes a committed transaction at mount. The get and
   put helpers store integers big-endian. */
uint32_t sqfs_get16(const unsigned char *p) { return (uint32_t)p[0] * 256 + p[1]; }

uint32_t sqfs_get32(const unsigned char *p) {
    return (((uint32_t)p[0] * 256 + p[1]) * 256 + p[2]) * 256 + p[3];
}

/* The high word comes first: bytes 00 00 00 01 00 00 00 02 read as 4294967298. */
uint64_t sqfs_get64(const unsigned char *p) { return (uint64_t)sqfs_get32(p) * 4294967296u + sqfs_get32(p + 4); }

void sqfs_put16(unsigned char *p, uint32_t value) {
    p[0] = (unsigned char)(value >> 8);
    p[1] = (unsigned char)value;
}

void sqfs_put32(unsigned char *p, uint32_t value) {
    p[0] = (unsigned char)(value >> 24);
    p[1] = (unsigned char)(value >> 16);
    p[2] = (unsigned char)(value >> 8);
    p[3] = (unsigned char)value;
}

void sqfs_put64(unsigned char *p, uint64_t value) {
    sqfs_put32(p, (uint32_t)(value >> 32));
    sqfs_put32(p + 4, (uint32_t)value);
}

/* Additions only: cheap on the guest, and c makes the sum depend on where
   each byte lies. */
void sqfs_checksum(uint64_t *a, uint64_t *c, const unsigned char *data, long count) {
    /* The sums carry over between calls, so one pair can cover several buffers in turn. Bytes 1
       then 2 from zero give a = 3 and c = 1 + 3 = 4; bytes 2 then 1 give a = 3 but c = 2 + 3 = 5,
       so c catches a reordering that a misses. */
    uint64_t x = *a, y = *c;
    for (long i = 0; i < count; i++) {
        x += data[i];
        y += x;
    }
    *a = x;
    *c = y;
}

int sqfs_cache_init(struct sqfs *fs, int blocks) {
    fs->cache = calloc((size_t)blocks, sizeof *fs->cache);
    /* One block more than the slots: the last block of this memory is the journal header. */
    fs->cache_memory = malloc((size_t)(blocks + 1) * SQFS_BLOCK_SIZE);
    if (!fs->cache || !fs->cache_memory) {
        /* Releases whichever allocation did succeed; free of NULL does nothing. */
        sqfs_cache_free(fs);
        return SQFS_ENOMEM;
    }
    fs->cache_count = blocks;
    for (int i = 0; i < blocks; i++) fs->cache[i].data = fs->cache_memory + (long)i * SQFS_BLOCK_SIZE;
    fs->header = fs->cache_memory + (long)blocks * SQFS_BLOCK_SIZE;
    return 0;
}

void sqfs_cache_free(struct sqfs *fs) {
    free(fs->cache);
    free(fs->cache_memory);
    fs->cache = NULL;
    fs->cache_memory = NULL;
    /* last_found pointed into the freed array, so it is cleared with it. */
    fs->last_found = NULL;
    fs->cache_count = 0;
}

int sqfs_buffer(struct sqfs *fs, uint32_t block, int fresh, struct sqfs_buffer **buffer) {
    struct sqfs_buffer *found = NULL, *victim = NULL;
    /* Block numbers are checked against the layout, so the layout must be filled in before the
       first call. */
    if (block >= fs->layout.blocks) return SQFS_ECORRUPT;
    struct sqfs_buffer *last = fs->last_found;
    /* Shortcut for asking for the same block again. valid is checked because a failed write or
       sqfs_abort can invalidate the remembered slot. */
    if (last && last->valid && last->block == block) found = last;
    for (struct sqfs_buffer *b = fs->cache, *end = fs->cache + fs->cache_count; b < end && !found; b++) {
        if (b->valid && b->block == block) {
            found = b;
            break;
        }
        /* While searching, remembers a slot to reuse. Only clean slots qualify, and an invalid one
           beats any valid one. Among valid slots, the smallest used stamp, the least recently
           touched, wins. */
        if (!b->dirty && (!victim || !b->valid || (victim->valid && b->used < victim->used))) victim = b;
    }
    if (!found) {
        /* Reservations keep this from happening: every slot dirty. */
        if (!victim) return SQFS_EIO;
        /* Cleared before the read, so a failed read leaves no slot that claims the block with
           half-read data. */
        victim->valid = 0;
        /* With fresh, the block's old contents are not wanted, so the read is skipped; the slot is
           zeroed below. */
        if (!fresh) {
            int status = fs->device.read_block(fs->device.context, block, victim->data);
            if (status < 0) return SQFS_EIO;
        }
        victim->block = block;
        victim->valid = 1;
        found = victim;
    }
    /* Zeroing also applies to a hit, so a caller asking for fresh always gets an all-zero block. */
    if (fresh) memset(found->data, 0, SQFS_BLOCK_SIZE);
    /* used grows on every access and drives the eviction choice above. */
    found->used = ++fs->cache_clock;
    fs->last_found = found;
    *buffer = found;
    return 0;
}

void sqfs_buffer_dirty(struct sqfs *fs, struct sqfs_buffer *buffer) {
    /* dirty_count counts each slot once, however often it is marked. */
    if (!buffer->dirty) {
        buffer->dirty = 1;
        fs->dirty_count++;
    }
}

int sqfs_buffer_write_through(struct sqfs *fs, struct sqfs_buffer *buffer) {
    if (fs->failed) return SQFS_EIO;
    if (fs->device.write_block(fs->device.context, buffer->block, buffer->data) < 0) {
        /* The slot is invalidated so the next sqfs_buffer of this block reads it from the device
           again. */
        buffer->valid = 0;
        return SQFS_EIO;
    }
    return 0;
}

static int flush(struct sqfs *fs) {
    /* flush is optional; a device without one counts as flushed. */
    if (fs->device.flush && fs->device.flush(fs->device.context) < 0) return SQFS_EIO;
    return 0;
}

static int write_header(struct sqfs *fs) {
    /* The flush before puts the journal slots on the device before the header that makes them
       count. The flush after makes the header durable before any home block is overwritten. */
    int status = flush(fs);
    if (status == 0 && fs->device.write_block(fs->device.context, fs->layout.journal_start, fs->header) < 0)
        status = SQFS_EIO;
    if (status == 0) status = flush(fs);
    return status;
}

/* The three steps of the header's comment. A failing device stops the
   file system: what the disk holds is then what mount will find. */
int sqfs_commit(struct sqfs *fs) {
    uint64_t a = 0, c = 0;
    long n = 0;
    int status = 0;
    if (fs->failed) return SQFS_EIO;
    if (fs->dirty_count == 0) return 0;
    /* Zeroed first so unused target entries and bytes past the targets carry no old data into the
       checksum. */
    memset(fs->header, 0, SQFS_BLOCK_SIZE);
    for (int i = 0; i < fs->cache_count && status == 0; i++) {
        struct sqfs_buffer *b = &fs->cache[i];
        if (!b->dirty) continue;
        /* The n-th dirty slot goes to journal slot n after the header, and the header's n-th
           target records its home block. The sums run over the data in that same order. */
        if (fs->device.write_block(fs->device.context, fs->layout.journal_start + 1 + (uint32_t)n, b->data) < 0)
            status = SQFS_EIO;
        sqfs_checksum(&a, &c, b->data, SQFS_BLOCK_SIZE);
        sqfs_put32(fs->header + SQFS_JOURNAL_TARGETS + 4 * n, b->block);
        n++;
    }
    if (status == 0) {
        memcpy(fs->header, "SQJ1", 4);
        sqfs_put32(fs->header + 16, (uint32_t)n);
        /* The header's own bytes up to the sums (magic, count and targets) are summed last, and
           replay sums in the same order. */
        sqfs_checksum(&a, &c, fs->header, SQFS_SUM_OFFSET);
        sqfs_put64(fs->header + SQFS_SUM_OFFSET, a);
        sqfs_put64(fs->header + SQFS_SUM_OFFSET + 8, c);
        status = write_header(fs);
    }
    /* Home writes start only after the header is durable. A crash from here on leaves a complete
       journal that sqfs_replay writes home again. */
    for (int i = 0; i < fs->cache_count && status == 0; i++) {
        struct sqfs_buffer *b = &fs->cache[i];
        if (b->dirty && fs->device.write_block(fs->device.context, b->block, b->data) < 0) status = SQFS_EIO;
    }
    if (status < 0) {
        /* failed stays set: later commits, reservations and write-throughs all give SQFS_EIO, and
           the dirty slots are kept. */
        fs->failed = 1;
        return status;
    }
    for (int i = 0; i < fs->cache_count; i++) fs->cache[i].dirty = 0;
    fs->dirty_count = 0;
    /* The free count after this commit is what sqfs_abort restores. */
    fs->free_at_commit = fs->free_blocks;
    for (int i = 0; i < SQFS_MAX_OPEN; i++) fs->files[i].written = 0;
    return 0;
}

void sqfs_abort(struct sqfs *fs) {
    /* Dirty slots are dropped, not reverted, so the next access rereads the committed block from
       the device. */
    for (int i = 0; i < fs->cache_count; i++) {
        if (fs->cache[i].dirty) {
            fs->cache[i].dirty = 0;
            fs->cache[i].valid = 0;
        }
    }
    fs->dirty_count = 0;
    fs->free_blocks = fs->free_at_commit;
}

int sqfs_reserve(struct sqfs *fs, int count) {
    if (fs->failed) return SQFS_EIO;
    /* Commits the pending transaction when count more dirty slots would pass transaction_limit;
       count itself is not checked against the limit. */
    if (fs->dirty_count + count > fs->transaction_limit) return sqfs_commit(fs);
    return 0;
}

/* Called before anything else reads the disk: the blocks of a
   transaction whose header passes its checksum are written home where
   they differ there (a transaction already written home, the usual case,
   costs reads only). The header stays: replaying it again is harmless. */
int sqfs_replay(struct sqfs *fs) {
    const struct sqfs_layout *l = &fs->layout;
    /* Uses the first two cache slots as scratch, so the cache needs at least two slots. */
    unsigned char *slot = fs->cache[0].data, *home = fs->cache[1].data;
    uint64_t a = 0, c = 0;
    uint32_t n;
    int written = 0;
    if (fs->device.read_block(fs->device.context, l->journal_start, fs->header) < 0) return SQFS_EIO;
    if (memcmp(fs->header, "SQJ1", 4) != 0) return 0;
    n = sqfs_get32(fs->header + 16);
    /* n must fit in the journal after its header block. */
    if (n == 0 || n > l->journal_blocks - 1) return 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t target = sqfs_get32(fs->header + SQFS_JOURNAL_TARGETS + 4 * i);
        /* Blocks below bitmap_start are block 0 and the journal itself. A target there, or past
           the disk, makes the whole header untrusted. */
        if (target < l->bitmap_start || target >= l->blocks) return 0;
        if (fs->device.read_block(fs->device.context, l->journal_start + 1 + i, slot) < 0) return SQFS_EIO;
        sqfs_checksum(&a, &c, slot, SQFS_BLOCK_SIZE);
    }
    sqfs_checksum(&a, &c, fs->header, SQFS_SUM_OFFSET);
    /* On a mismatch the header and slots are not taken as a completed commit, and nothing is
       written. */
    if (a != sqfs_get64(fs->header + SQFS_SUM_OFFSET) || c != sqfs_get64(fs->header + SQFS_SUM_OFFSET + 8)) return 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t target = sqfs_get32(fs->header + SQFS_JOURNAL_TARGETS + 4 * i);
        if (fs->device.read_block(fs->device.context, l->journal_start + 1 + i, slot) < 0 ||
            fs->device.read_block(fs->device.context, target, home) < 0)
            return SQFS_EIO;
        if (memcmp(slot, home, SQFS_BLOCK_SIZE) == 0) continue;
        if (fs->device.write_block(fs->device.context, target, slot) < 0) return SQFS_EIO;
        written = 1;
    }
    /* The flush runs only when some block was rewritten. */
    return written ? flush(fs) : 0;
}
