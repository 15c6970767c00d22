/* export FILE [NAME]: sends FILE to the host on the download channel; the
   host writes it into its download.bin, whatever NAME says (NAME, when
   given, is only named in the report, as the name to keep the copy by).

   Each packet carries three bytes and the offset of the first in the
   file. A file whose length is not a multiple of three ends in a packet
   that overlaps the one before, so the copy gets exactly the file's
   length (files of one or two bytes come out three bytes long). The host
   empties download.bin only once a run, at the first packet it takes: a
   second export in the same run overwrites the start of the first, and a
   longer first file leaves its tail. When the host takes no packet for a
   few seconds (a channel not yet open: the host opens it 200 s after the
   machine starts) the export fails. */
#include <errno.h>
#include <machine.h>
#include <stdio.h>
#include <string.h>

#define TIMEOUT (5 * CLOCK_SECOND)

static volatile unsigned char *const packet = (volatile unsigned char *)download_packet_address;
static unsigned char buffer[16384];

/* Packet bytes past the flag word. */
#define CHECKSUM 8
#define HEADER 9 /* four 24-bit fields; the third says "write the data" */
#define OFFSET 21 /* five bytes, most significant first */
#define DATA 26

/* The offset of the next packet, in bytes as the packet holds it. */
static int offset[5];

static void advance(int delta) {
    offset[4] += delta;
    for (int i = 4; i > 0; i--) {
        if (offset[i] > 255) {
            offset[i] -= 256;
            offset[i - 1]++;
        } else if (offset[i] < 0) {
            offset[i] += 256;
            offset[i - 1]--;
        }
    }
}

/* Waits until the host has taken the packet before: 0, or -1 when it
   does not in time (the packet is then withdrawn, so that a host that
   turns up later does not write a stray piece). */
static int wait_taken(void) {
    unsigned long deadline = clock_now() + TIMEOUT;
    while (machine_word(download_packet_address) != 0) {
        if (clock_now() > deadline) {
            machine_word(download_packet_address) = 0;
            return -1;
        }
    }
    return 0;
}

/* Sends bytes at the current offset: 0, or -1 when the host takes nothing. */
static int send(const unsigned char *bytes) {
    if (wait_taken() < 0) return -1;
    int sum = 3; /* the header */
    for (int i = 0; i < 5; i++) {
        packet[OFFSET + i] = (unsigned char)offset[i];
        sum += offset[i];
    }
    for (int i = 0; i < 3; i++) {
        packet[DATA + i] = bytes[i];
        sum += bytes[i];
    }
    packet[CHECKSUM] = (unsigned char)sum;
    machine_word(download_packet_address) = 1;
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fputs("usage: export FILE [NAME]\n", stderr);
        return 2;
    }
    const char *source = argv[1];
    const char *name = argc == 3 ? argv[2] : NULL;
    FILE *in = fopen(source, "rb");
    if (!in) {
        fprintf(stderr, "export: %s: %s\n", source, strerror(errno));
        return 1;
    }
    if (wait_taken() < 0) goto no_host;
    for (int i = 0; i < 12; i++) packet[HEADER + i] = 0;
    packet[HEADER + 8] = 3;

    /* Three bytes a packet; the remainder of a read waits at the start of
       the buffer for the next one, and the last three bytes sent are kept
       for an overlapping last packet. */
    unsigned char sent[3] = {0, 0, 0};
    long total = 0, kept = 0;
    size_t got;
    while ((got = fread(buffer + kept, 1, sizeof buffer - kept, in)) > 0) {
        long end = kept + (long)got, i = 0;
        for (; end - i >= 3; i += 3) {
            if (send(buffer + i) < 0) goto no_host;
            advance(3);
        }
        if (i > 0) memcpy(sent, buffer + i - 3, 3);
        total += got;
        kept = end - i;
        memmove(buffer, buffer + i, kept);
    }
    if (ferror(in)) {
        fprintf(stderr, "export: %s: %s\n", source, strerror(errno));
        return 1;
    }
    if (kept > 0) {
        unsigned char last[3] = {0, 0, 0};
        if (total >= 3) {
            /* The file's last three bytes, ending where it does. */
            memcpy(last, sent + kept, 3 - kept);
            memcpy(last + 3 - kept, buffer, kept);
            advance((int)kept - 3);
        } else {
            memcpy(last, buffer, kept);
        }
        if (send(last) < 0) goto no_host;
    }
    if (wait_taken() < 0) goto no_host;
    printf("%s: %ld bytes sent to the host's download.bin", source, total);
    if (name) printf(", to be kept as %s", name);
    putchar('\n');
    return 0;
no_host:
    fputs("export: the host takes nothing from the download channel (it opens 200 s after start-up)\n", stderr);
    return 1;
}
