/* sqfs on one of the machine's disks (guest only): each byte is a disk
   command, so the file system's cache is what keeps it fast. */
#ifndef SQFS_DISK_DEVICE_H
#define SQFS_DISK_DEVICE_H

#include "sqfs.h"

/* Fills *device for disk (0 or 1), its size found by probing. Gives 0, or
   SQFS_EIO when the disk does not open within a second (no disk file) or
   holds no whole block. */
int sqfs_disk_device(struct sqfs_device *device, long disk);

#endif
