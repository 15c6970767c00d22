#!/bin/bash
# snake_check.sh [SQCC SQRUN]: checks the sqos build of guest/examples/snake.c.
# Both builds must compile without warnings. Then, with no system to run
# on, sqrun runs the sqos build's code with the system's calls answered by
# a harness: key decoding, the saved file's round trip and a failing save,
# and a whole game (level 9, play, the snake eats the apple ahead and hits
# the wall, quit) whose score must reach the file. Defaults: build/sqcc and
# build/sqrun.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
sqcc=${1:-$root/build/sqcc}
sqrun=${2:-$root/build/sqrun}
source_file=$root/guest/examples/snake.c
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for build in --os ""; do
    "$sqcc" $build "$source_file" -o "$work/snake$build" 2>"$work/err" && [ ! -s "$work/err" ] ||
        { echo "sqcc $build: errors or warnings:"; cat "$work/err"; exit 1; }
done

cat >"$work/harness.c" <<EOF
/* The sqos build's code, its system calls answered here: standard input is
   a list of reads, and /home/.snake is the file saved in the run's folder. */
#define __SQOS__ 1
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
FILE *harness_fopen(const char *path, const char *mode);
#define sqos_read_nowait harness_read_nowait
#define sqos_console harness_console
#define sqos_sleep harness_sleep
#define fopen harness_fopen
#define main snake_main
#define srand(seed) srand(1) /* apples in the same places every run */
#include "$source_file"
#undef fopen
#undef main

const char *const *reads; /* each read's bytes; "" for none waiting, NULL: the end */
long modes[4], mode_count, writes_fail, play_on_crash;

long harness_read_nowait(void *buffer, long count) {
    if (play_on_crash && last_place >= 0) {
        play_on_crash = 0;
        memcpy(buffer, "q", 1);
        return 1;
    }
    if (!*reads) return 0;
    long n = (long)strlen(*reads);
    if (n == 0) {
        if (!play_on_crash) ++reads;
        return -EAGAIN;
    }
    if (n > count) n = count;
    memcpy(buffer, *reads++, n);
    return n;
}
int harness_console(long mode, struct sqos_console *info) {
    (void)info;
    if (mode_count < 4) modes[mode_count++] = mode;
    return 0;
}
int harness_sleep(long milliseconds) { return milliseconds > 0 && milliseconds <= FRAME_MS ? 0 : -EINVAL; }
FILE *harness_fopen(const char *path, const char *mode) {
    if (strcmp(path, SAVE_FILE) != 0 || (writes_fail && mode[0] == 'w')) return NULL;
    return fopen("saved", mode);
}

long failures;
void expect(long got, long wanted, const char *what) {
    if (got == wanted) return;
    printf("FAIL %s: %ld, expected %ld\n", what, got, wanted);
    ++failures;
}

int main(void) {
    /* Keys: arrows, characters, Return both ways, sequences of no use, q,
       an Escape alone, none waiting, the end of the input. */
    const char *const keys[] = {"\x1b[A\x1b[B", "\x1b[C\x1b[D+\r\n", "\x1b[3~\x1b[1;5Aq", "\x1b", "", NULL};
    const long wanted[] = {up_key_code, down_key_code, right_key_code, left_key_code, '+', return_key_code,
                           return_key_code, 0, up_key_code, escape_key_code, escape_key_code, 0, escape_key_code};
    reads = keys;
    for (long k = 0; k < (long)(sizeof wanted / sizeof wanted[0]); ++k) expect(take_key(), wanted[k], "key");

    /* No file: the defaults, and saving is possible. */
    remove("saved");
    load_saved();
    expect(level, 1, "level without a file");
    expect(high_score_count, 0, "scores without a file");
    expect(disk_ok, 1, "saving without a file");
    /* A round trip of the settings and a full table. */
    level = 7;
    sound_on = 0;
    for (long s = 1; s <= 10; ++s) record_score(s * 70000);
    save();
    level = 1;
    high_score_count = 0;
    load_saved();
    expect(level, 7, "level read back");
    expect(sound_on, 0, "sound read back");
    expect(high_score_count, SCORES, "scores read back");
    expect(high_scores[0], 700000, "best score read back");
    expect(high_scores[SCORES - 1], 210000, "last score read back");
    /* A failing save shows on the title screen's flag. */
    writes_fail = 1;
    save();
    expect(disk_ok, 0, "a failing save");
    writes_fail = 0;

    /* A game: level 9, play, the snake runs right into the first apple
       and on into the wall; q once it has crashed. */
    remove("saved");
    level = 1;
    high_score_count = 0;
    const char *const game[] = {"9", " ", "", NULL};
    reads = game;
    play_on_crash = 1;
    mode_count = 0;
    snake_main();
    expect(mode_count, 2, "console mode changes");
    expect(modes[0], SQOS_CONSOLE_SCREEN, "mode while playing");
    expect(modes[1], SQOS_CONSOLE_LINE, "mode at the end");
    FILE *f = fopen("saved", "r");
    unsigned char saved[16];
    long n = f ? (long)fread(saved, 1, sizeof saved, f) : -1;
    if (f) fclose(f);
    expect(n, 10, "saved file's size");
    /* level 9, sound still off, one score: 9 */
    expect(n == 10 && memcmp(saved, "SNK\1\x09\0\1\0\0\x09", 10) == 0, 1, "saved file's bytes");
    printf("%s\n", failures ? "failed" : "ok");
    return failures != 0;
}
EOF
out=$(cd "$work" && timeout 120 "$sqrun" harness.c --dir "$work/run" 2>&1)
status=$?
echo "$out"
if [ $status -eq 0 ] && [ "$(echo "$out" | tail -1)" = ok ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed"
    exit 1
fi
