/* import NAME [DEST]: receives the file that the host offers on the upload
   channel (its upload.bin) and writes it to DEST, or to DEST/NAME when DEST
   is a directory, or to NAME without DEST.

   The host sends the file three bytes a packet, each with the offset of
   its first byte, from offset 0 to the end and then from 0 again, for
   ever. So the file starts at the first packet of offset 0 and ends before
   the next one; the last packet is padded with zero bytes, which are
   dropped (a file that really ends in zero bytes loses up to two of them).
   When no packet comes for a few seconds (no upload.bin on the host, or a
   channel not yet open: the host opens it 200 s after the machine starts)
   the import fails. */
#include <errno.h>
#include <machine.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define TIMEOUT (5 * CLOCK_SECOND)

static volatile unsigned char *const packet = (volatile unsigned char *)upload_packet_address;
static char data[16383]; /* a multiple of three */

/* Packet bytes past the flag word. */
#define CHECKSUM 8
#define CHECKED_FIRST 9
#define OFFSET 21 /* five bytes, most significant first */
#define DATA 26

/* Waits for the next packet and takes it: its offset into offset[0..4]
   and its bytes into chunk. 0, or -1 when none comes in time or it is
   damaged. */
static int receive(int offset[5], char chunk[3]) {
    unsigned long deadline = clock_now() + TIMEOUT;
    while (machine_word(upload_packet_address) == 0)
        if (clock_now() > deadline) return -1;
    int sum = 0;
    for (int i = CHECKED_FIRST; i < CHECKED_FIRST + packet_checked_bytes; i++) sum += packet[i];
    for (int i = 0; i < 5; i++) offset[i] = packet[OFFSET + i];
    chunk[0] = (char)packet[DATA];
    chunk[1] = (char)packet[DATA + 1];
    chunk[2] = (char)packet[DATA + 2];
    int checksum = packet[CHECKSUM];
    machine_word(upload_packet_address) = 0;
    return (sum & 255) == checksum ? 0 : -1;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fputs("usage: import NAME [DEST]\n", stderr);
        return 2;
    }
    char *target = argc == 3 ? argv[2] : argv[1];
    if (argc == 3 && sqos_is_directory(target)) {
        target = sqos_path_inside(target, argv[1]);
        if (!target) {
            fprintf(stderr, "import: %s\n", strerror(ENOMEM));
            return 1;
        }
    }

    int offset[5], expected[5];
    char chunk[3];
    /* Skip to the start of the file. */
    do {
        if (receive(offset, chunk) < 0) {
            fputs("import: nothing arrives on the upload channel (no upload.bin on the host, or the channel "
                  "is not open yet: it opens 200 s after start-up)\n",
                  stderr);
            return 1;
        }
    } while (offset[0] | offset[1] | offset[2] | offset[3] | offset[4]);

    FILE *out = fopen(target, "wb");
    if (!out) {
        fprintf(stderr, "import: %s: %s\n", target, strerror(errno));
        return 1;
    }
    long total = 0, held = 0; /* held: bytes of data not written yet */
    memset(expected, 0, sizeof expected);
    for (;;) {
        /* A full buffer goes out only when more follows: the padding of
           the last packet must still be in it. */
        if (held == (long)sizeof data) {
            if (fwrite(data, 1, held, out) != (size_t)held) goto write_error;
            total += held;
            held = 0;
        }
        memcpy(data + held, chunk, 3);
        held += 3;
        /* The offset the next packet must have. */
        expected[4] += 3;
        for (int i = 4; i > 0 && expected[i] > 255; i--) {
            expected[i] -= 256;
            expected[i - 1]++;
        }
        if (receive(offset, chunk) < 0) {
            fclose(out);
            remove(target);
            fputs("import: the upload channel stopped or sent a damaged packet\n", stderr);
            return 1;
        }
        if (!(offset[0] | offset[1] | offset[2] | offset[3] | offset[4])) break;
        if (memcmp(offset, expected, sizeof offset) != 0) {
            fclose(out);
            remove(target);
            fputs("import: the upload channel skipped part of the file (is another import running?)\n", stderr);
            return 1;
        }
    }
    /* The last packet's padding. */
    if (data[held - 1] == 0) held -= data[held - 2] == 0 ? 2 : 1;
    if (fwrite(data, 1, held, out) != (size_t)held) goto write_error;
    total += held;
    if (fclose(out) != 0) {
        fprintf(stderr, "import: %s: %s\n", target, strerror(errno));
        remove(target);
        return 1;
    }
    printf("%s: %ld bytes\n", target, total);
    return 0;
write_error:
    fprintf(stderr, "import: %s: %s\n", target, strerror(errno));
    fclose(out);
    remove(target);
    return 1;
}
