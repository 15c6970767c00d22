/* sqfs's block device over the disk registers. */
#include <machine.h>

#include "disk_device.h"

/* Adapts the machine's one-byte disk calls to sqfs's block callbacks and sizes the disk by
   probing. sqfs_disk_device waits for the disk and counts its whole blocks by testing whether a
   block's last byte reads. It points the device's context at a static copy of the disk number,
   which stays valid after the call. */
static long disk_numbers[2] = {0, 1};

static int read_block(void *context, uint32_t block, unsigned char *data) {
    long disk = *(long *)context;
    unsigned long base = (unsigned long)block * SQFS_BLOCK_SIZE;
    for (long i = 0; i < SQFS_BLOCK_SIZE; i++) {
        long byte = disk_read(disk, base + i);
        /* A failing byte stops the block at once, leaving data partly filled. */
        if (byte < 0) return SQFS_EIO;
        data[i] = (unsigned char)byte;
    }
    return 0;
}

static int write_block(void *context, uint32_t block, const unsigned char *data) {
    long disk = *(long *)context;
    unsigned long base = (unsigned long)block * SQFS_BLOCK_SIZE;
    for (long i = 0; i < SQFS_BLOCK_SIZE; i++) {
        if (disk_write(disk, base + i, data[i]) < 0) return SQFS_EIO;
    }
    return 0;
}

/* Whether the disk has block (its last byte reads). */
static int has_block(long disk, unsigned long block) {
    return disk_read(disk, block * SQFS_BLOCK_SIZE + SQFS_BLOCK_SIZE - 1) >= 0;
}

int sqfs_disk_device(struct sqfs_device *device, long disk) {
    unsigned long start = clock_now();
    unsigned long low = 0, high = 1;
    if (disk < 0 || disk > 1) return SQFS_EINVAL;
    while (!disk_ready(disk)) {
        if (clock_now() - start > CLOCK_SECOND) return SQFS_EIO;
    }
    if (!has_block(disk, 0)) return SQFS_EIO;
    /* Blocks below low are there and block high - 1 is not: double, then
       halve. */
    while (has_block(disk, high - 1) && high <= SQFS_MAX_BLOCKS) {
        low = high;
        high *= 2;
    }
    /* Reached when doubling stopped at the SQFS_MAX_BLOCKS cap with every probed block present. */
    if (has_block(disk, high - 1)) low = high;
    while (high - low > 1) {
        unsigned long middle = low + (high - low) / 2;
        if (has_block(disk, middle - 1)) low = middle;
        else high = middle;
    }
    device->context = &disk_numbers[disk];
    device->read_block = read_block;
    device->write_block = write_block;
    device->flush = 0;
    device->block_count = (uint32_t)low;
    return 0;
}
