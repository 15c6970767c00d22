#!/bin/sh
# Checks sqos's /bin programs (guest/sqos/bin/*.c):
# 1. each compiles with `sqcc --os` without a message;
# 2. built without --os and run under sqrun, the text tools print what the
#    host's tools print for a table of inputs, and the file tools copy,
#    move and remove files;
# 3. error messages, exit statuses and usage errors;
# 4. built by the host's gcc against a stand-in for sqos's services (over
#    the host's directories, fixed process and disk figures), the programs
#    that need the system: ls, rm -r, mkdir -p, rmdir, cp and mv into a
#    directory, df, ps and kill.
# 5. with SQOS_TRANSFER=1 in the environment, import and export over the
#    machine's transfer channels (about three and a half minutes).
# Usage: tests/sqos/bin_tools_check.sh [SQCC SQRUN]  (default build/sqcc and build/sqrun)
# Prints one line per failure and a summary; status 0 when all pass.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$root/guest/sqos/bin
sqcc=${1:-$root/build/sqcc}
sqrun=${2:-$root/build/sqrun}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

programs="echo cat wc head grep sort hexdump cp mv rm mkdir rmdir ls df ps kill import export"

# ---- 1. sqcc --os, and the non-os builds used below.
mkdir -p "$work/os" "$work/guest"
for p in $programs; do
    checks=$((checks + 1))
    if ! out=$("$sqcc" --os "$bin/$p.c" -o "$work/os/$p" 2>&1) || [ -n "$out" ]; then
        fail "sqcc --os $p.c: $out"
    fi
    "$sqcc" "$bin/$p.c" -o "$work/guest/$p.bin" >/dev/null 2>&1 || fail "sqcc $p.c"
done

# ---- 2. The fixtures, in the directory both sides run in.
d=$work/d
mkdir -p "$d"
cd "$d" || exit 1
printf 'hello world\nfoo bar  baz\n\n  leading\ttab\n' >text
printf 'no newline at the end' >partial
printf 'Hello World\nfoo\nhello\nHELLO there\nbar hello' >greet
printf '10\n9\n-3\nb\na\n  2\n2\n02\n1.5\n-0\n0\nB\n1.50\n-1.5\nabc\n\nab\n3x\nb\n' >numbers
: >empty
seq 1 3000 >lines
head -c 100 /dev/zero >zeros
(printf 'Hello, world\001\200\377'; head -c 40 /dev/zero; printf 'abcdefghijklmnopq') >binary
head -c 20000 "$sqrun" >big

# guest PROGRAM ARGS...: the program under sqrun, standard input from $input.
input=/dev/null
guest() {
    p=$1
    shift
    "$sqrun" "$work/guest/$p.bin" --dir "$d" --timeout 60 --input "$input" -- "$@"
}

# compare PROGRAM 'ARGS' HOST-COMMAND: the same output and status.
compare() {
    checks=$((checks + 1))
    eval "guest $1 $2" >"$work/got" 2>&1
    got_status=$?
    # Through a pipe: the host's wc pads differently for a file.
    cat "$input" | eval "$3 $2" >"$work/want" 2>&1
    want_status=$?
    if ! cmp -s "$work/got" "$work/want"; then
        fail "$1 $2 (input $input): output differs from $3's"
        diff "$work/got" "$work/want" | head -10
    elif [ "$got_status" != "$want_status" ]; then
        fail "$1 $2: status $got_status, $3 gives $want_status"
    fi
}

while IFS='|' read -r program args host; do
    [ -n "$program" ] && compare "$program" "$args" "$host"
done <<'EOF'
echo|hello   world|/bin/echo
echo|-n two words|/bin/echo
echo|-n|/bin/echo
echo||/bin/echo
cat|text partial text|cat
cat|empty|cat
cat|big|cat
wc|text|wc
wc|text partial greet|wc
wc|-l lines|wc
wc|-w text|wc
wc|-lc text big|wc
wc|-c empty|wc
head|lines|head
head|-n 3 text partial|head
head|-5 lines greet|head
head|-n 0 text|head
head|-n 4000 lines|head
grep|hello greet|grep -F
grep|-i hello greet text|grep -F
grep|-c -i hello greet text|grep -F
grep|-vn o greet|grep -F
grep|-n o greet|grep -F
grep|-ic hello greet|grep -F
grep|'' partial|grep -F
grep|zzz greet|grep -F
grep|end partial|grep -F
grep|'lo w' greet text|grep -F
sort|numbers|LC_ALL=C sort
sort|-r numbers|LC_ALL=C sort
sort|-n numbers|LC_ALL=C sort
sort|-nr numbers|LC_ALL=C sort
sort|-u numbers|LC_ALL=C sort
sort|-nu numbers|LC_ALL=C sort
sort|-n -r -u numbers|LC_ALL=C sort
sort|partial greet text|LC_ALL=C sort
sort|-rn lines|LC_ALL=C sort
hexdump|-C binary|hexdump
hexdump|-C zeros|hexdump
hexdump|-C text partial|hexdump
hexdump|-C empty|hexdump
hexdump|-C big|hexdump
hexdump|-C numbers zeros binary|hexdump
EOF

# Standard input, alone and as "-".
input=$d/greet
compare cat "" cat
compare cat "text - partial" cat
compare wc "" wc
compare wc "-w" wc
compare head "-n 2" head
compare grep "-n hello" "grep -F"
compare sort "-r" "LC_ALL=C sort"
compare hexdump "-C" hexdump
input=/dev/null

# ---- 3. Messages and statuses. expect PROGRAM 'ARGS' STATUS TEXT: the
# status, and TEXT as a line of the output (both streams: sqrun shows one).
expect() {
    checks=$((checks + 1))
    out=$(eval "guest $1 $2" 2>&1)
    status=$?
    if [ "$status" != "$3" ]; then
        fail "$1 $2: status $status, want $3 ($out)"
    elif ! printf '%s\n' "$out" | grep -qxF -- "$4"; then
        fail "$1 $2: no line '$4' in: $out"
    fi
}

enoent="No such file or directory"
enosys="Function not implemented"
while IFS='|' read -r program args status text; do
    [ -n "$program" ] && expect "$program" "$args" "$status" "$text"
done <<EOF
cat|text missing|1|cat: missing: $enoent
wc|missing text|1|wc: missing: $enoent
wc|-x|2|wc: invalid option -- 'x'
head|missing|1|head: missing: $enoent
head|-n|2|head: option requires an argument -- 'n'
head|-n x text|2|head: invalid number of lines: 'x'
grep|hello missing greet|2|grep: missing: $enoent
grep||2|usage: grep [-i] [-v] [-n] [-c] STRING [FILE...]
grep|-q x greet|2|grep: invalid option -- 'q'
sort|-z|2|sort: invalid option -- 'z'
sort|missing|2|sort: missing: $enoent
hexdump|-x|2|hexdump: invalid option -- 'x'
hexdump|missing|1|hexdump: missing: $enoent
cp|text|2|usage: cp SRC DST
cp|missing x|1|cp: missing: $enoent
cp|text text|1|cp: text: source and destination are the same file
mv|missing x|1|mv: missing: $enoent
mv|a|2|usage: mv SRC DST
rm||2|usage: rm [-r] [-f] PATH...
rm|missing|1|rm: missing: $enoent
rm|-f missing|0|
rm|-z x|2|rm: invalid option -- 'z'
mkdir||2|usage: mkdir [-p] DIR...
mkdir|-p x/y|1|mkdir: x/y: $enosys
rmdir||2|usage: rmdir DIR...
rmdir|x|1|rmdir: x: $enosys
ls|-z|2|ls: invalid option -- 'z'
ls|x|1|ls: x: $enosys
df|-h|2|usage: df
df||1|df: /: $enosys
ps|x|2|usage: ps
ps||1|ps: $enosys
kill||2|usage: kill [-SIGNAL] PID...
kill|7|1|kill: (7) - $enosys
kill|7x|1|kill: 7x: arguments must be process ids
import||2|usage: import NAME [DEST]
export|a b c|2|usage: export FILE [NAME]
export|missing|1|export: missing: $enoent
EOF

# File tools through stdio: cp, mv and rm of files.
checks=$((checks + 1))
guest cp big copy >/dev/null 2>&1 && cmp -s big copy || fail "cp big copy"
checks=$((checks + 1))
guest cp empty copy2 >/dev/null 2>&1 && cmp -s empty copy2 || fail "cp empty copy2"
checks=$((checks + 1))
guest mv copy moved >/dev/null 2>&1 && cmp -s big moved && [ ! -e copy ] || fail "mv copy moved"
checks=$((checks + 1))
guest rm moved copy2 >/dev/null 2>&1 && [ ! -e moved ] && [ ! -e copy2 ] || fail "rm moved copy2"

# ---- 4. The system's services, by the host's gcc over a stand-in.
fake=$work/fake
mkdir -p "$fake/include" "$fake/run"
cp "$root/guest/libc/include/sqos.h" "$fake/include/"
cat >"$fake/sqos_host.c" <<'EOF'
/* sqos's services over the host's file system, and fixed figures for
   the process list and the disk. */
#include <dirent.h>
#include <stdio.h>
#include <errno.h>
#include <sqos.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int sqos_mkdir(const char *path) { return mkdir(path, 0777) == 0 ? 0 : -errno; }
int sqos_rmdir(const char *path) { return rmdir(path) == 0 ? 0 : -errno; }
int sqos_stat(const char *path, struct sqos_stat *st) {
    struct stat s;
    if (stat(path, &s) != 0) return -errno;
    st->kind = S_ISDIR(s.st_mode) ? SQOS_DIRECTORY : SQOS_FILE;
    st->size = S_ISDIR(s.st_mode) ? 0 : s.st_size;
    st->mtime = s.st_mtime;
    return 0;
}
int sqos_readdir(const char *path, long *cursor, struct sqos_dirent *entry) {
    DIR *d = opendir(path);
    if (!d) return -errno;
    long i = 0;
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 || i++ < *cursor) continue;
        char child[4096];
        struct sqos_stat st;
        snprintf(child, sizeof child, "%s/%s", path, e->d_name);
        sqos_stat(child, &st);
        entry->kind = st.kind;
        entry->size = st.size;
        entry->mtime = st.mtime;
        strcpy(entry->name, e->d_name);
        *cursor = i;
        closedir(d);
        return 1;
    }
    closedir(d);
    return 0;
}
int sqos_statfs(struct sqos_statfs *st) {
    st->block_size = 512;
    st->total_blocks = 8192;
    st->free_blocks = 8000;
    return 0;
}
int sqos_processes(long index, struct sqos_process *p) {
    static const struct sqos_process list[] = {
        {1, 0, SQOS_BLOCKED, -1, 65536, 1234, 0, "/bin/sh"},
        {2, 1, SQOS_RUNNING, 3, 2048, 5, 1, "/bin/count"},
        {3, 1, SQOS_READY, -1, 1000, 0, 0, "/bin/ps"},
        {4, 2, SQOS_EXITED, -1, 0, 999999, 0, "/bin/x"},
    };
    if (index >= (long)(sizeof list / sizeof list[0])) return 0;
    *p = list[index];
    return 1;
}
int sqos_kill(long pid) { return pid == 2 ? 0 : -ESRCH; }
/* An interactive console as wide as $SQOS_COLUMNS says when it is set. */
int sqos_console(long mode, struct sqos_console *info) {
    (void)mode;
    const char *columns = getenv("SQOS_COLUMNS");
    info->interactive = columns != NULL;
    info->columns = columns ? atoi(columns) : 80;
    info->rows = 25;
    info->mode = SQOS_CONSOLE_LINE;
    return 0;
}
/* Standard output is the console where SQOS_COLUMNS says there is one,
   unless SQOS_PIPED says it goes into a pipe. */
int sqos_handle_is_console(long handle) { return handle == 1 && getenv("SQOS_PIPED") == NULL; }
EOF
for p in ls rm mkdir rmdir cp mv df ps kill; do
    gcc -Wall -Wextra -Werror -I "$fake/include" "$bin/$p.c" "$fake/sqos_host.c" "$root/guest/libc/src/sqos_paths.c" -o "$fake/$p" || fail "gcc $p.c"
done

# host PROGRAM ARGS... WANT: output (both streams) and status as given.
host() {
    checks=$((checks + 1))
    want=$1
    shift
    got=$(cd "$fake/run" && "$fake/$@" 2>&1; echo "status $?")
    [ "$got" = "$(printf '%b' "$want")" ] || fail "$* gave:
$got
want:
$(printf '%b' "$want")"
}

cd "$fake/run" || exit 1
mkdir -p dir/sub/deeper empty_dir
printf 'abc' >dir/file
printf '1234567890' >dir/sub/deeper/f
printf 'x' >.hidden
printf 'y' >zz
touch -d '2024-02-29 23:59:30 UTC' dir/file dir/sub/deeper
touch -d '1970-01-01 00:00:00 UTC' zz
host "dir\nempty_dir\nzz\nstatus 0" ls
host ".hidden\ndir\nempty_dir\nzz\nstatus 0" ls -a
host "file\nsub\nstatus 0" ls dir
host "- 3 2024-02-29 23:59 dir/file\nstatus 0" ls -l dir/file
host "- 1 1970-01-01 00:00 zz\nstatus 0" ls -l zz
host "d 0 2024-02-29 23:59 deeper\nstatus 0" ls -l dir/sub
host "zz\n\ndir:\nfile\nsub\n\nempty_dir:\nstatus 0" ls zz dir empty_dir
host "ls: missing: No such file or directory\nzz\nstatus 1" ls missing zz
# 200 names, given in scrambled order, come out sorted.
mkdir many
i=0
while [ $i -lt 200 ]; do
    : >"many/n$(((i * 37) % 200))"
    i=$((i + 1))
done
checks=$((checks + 1))
[ "$("$fake/ls" many)" = "$(cd many && LC_ALL=C ls)" ] || fail "ls many: not sorted as LC_ALL=C ls"

# Columns on an interactive console: down first, as few rows as fit.
mkdir columns
for name in a bb ccc dddd e f g; do : >"columns/$name"; done
checks=$((checks + 1))
[ "$(SQOS_COLUMNS=20 "$fake/ls" columns)" = "$(printf 'a     dddd  g\nbb    e\nccc   f')" ] ||
    fail "ls in columns: $(SQOS_COLUMNS=20 "$fake/ls" columns)"
checks=$((checks + 1))
[ "$(SQOS_COLUMNS=5 "$fake/ls" columns | wc -l)" = 7 ] || fail "ls on a narrow console: not one a line"
checks=$((checks + 1))
[ "$(SQOS_COLUMNS=80 SQOS_PIPED=1 "$fake/ls" columns | wc -l)" = 7 ] || fail "ls into a pipe: not one a line"

host "status 0" mkdir -p a/b/c
host "status 0" mkdir -p a/b/c
host "mkdir: a: File exists\nstatus 1" mkdir a
host "rmdir: a: Directory not empty\nstatus 1" rmdir a
host "status 0" rmdir a/b/c
host "status 0" cp dir/file a/b
host "status 0" mv zz a/b/
host "status 0" mv a/b/file a/b/renamed
checks=$((checks + 1))
[ -f a/b/zz ] && [ ! -e zz ] && [ "$(cat a/b/renamed)" = abc ] || fail "cp and mv into a directory"
host "rm: a: Is a directory\nstatus 1" rm a
host "status 0" rm -r a dir
checks=$((checks + 1))
[ ! -e a ] && [ ! -e dir ] && [ -d empty_dir ] || fail "rm -r a dir"

host "Filesystem 1K-blocks     Used Available Use% Mounted on\ndisk1           4096       96      4000   3% /\nstatus 0" df
host "  PID  PPID STATE CORE      MEM      CPU COMMAND
    1     0     S    -      64K    1.234 /bin/sh
    2     1     R    3       2K    0.005 /bin/count &
    3     1     W    -       1K    0.000 /bin/ps
    4     2     Z    -       0K  999.999 /bin/x\nstatus 0" ps
host "status 0" kill -9 2
host "kill: (5) - No such process\nstatus 1" kill 2 5

# ---- 5. With SQOS_TRANSFER=1: import and export over the transfer
# channels under sqrun, whose host side opens them 200 s after start-up
# (so this takes about three and a half minutes).
if [ "${SQOS_TRANSFER:-0}" = 1 ]; then
    t=$work/transfer
    mkdir -p "$t/import/dir" "$t/export"
    # Each program's main, called once the channels are open.
    cat >"$t/import.c" <<END
#include <machine.h>
#define main import_main
#include "$bin/import.c"
#undef main
int main(void) {
    char *whole[] = {"import", "first", NULL};
    char *into[] = {"import", "second", "dir/", NULL};
    while (clock_now() < 201 * CLOCK_SECOND) {}
    /* The second starts in the middle of the host's round. */
    return import_main(2, whole) | import_main(3, into);
}
END
    cat >"$t/export.c" <<END
#include <machine.h>
#define main export_main
#include "$bin/export.c"
#undef main
int main(int argc, char **argv) {
    while (clock_now() < 201 * CLOCK_SECOND) {}
    return export_main(argc, argv);
}
END
    # Lengths 3k + 1 and 3k + 2: the padding dropped, the overlapping end.
    head -c 40000 /dev/urandom >"$t/import/upload.bin"
    printf 'Z' >>"$t/import/upload.bin"
    head -c 40001 /dev/urandom >"$t/export/source"
    "$sqrun" "$t/import.c" --dir "$t/import" --timeout 400 >"$t/import.out" 2>&1 &
    importer=$!
    "$sqrun" "$t/export.c" --dir "$t/export" --timeout 400 -- source >"$t/export.out" 2>&1 ||
        fail "export: $(cat "$t/export.out")"
    wait $importer || fail "import: $(cat "$t/import.out")"
    checks=$((checks + 3))
    cmp -s "$t/import/upload.bin" "$t/import/first" || fail "import: first differs from upload.bin"
    cmp -s "$t/import/upload.bin" "$t/import/dir/second" || fail "import: dir/second differs from upload.bin"
    cmp -s "$t/export/source" "$t/export/download.bin" || fail "export: download.bin differs from the file"
fi

echo "$checks checks, $failures failed"
[ "$failures" -eq 0 ]
