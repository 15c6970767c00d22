#!/bin/bash
# edit_check.sh [SQCC SQRUN]: runs guest/sqos/bin/edit.c under sqrun on
# scripts of key bytes and checks the files it saves and what its status
# row said. The same source built by the host's cc (with the system's calls
# answering ENOSYS, as they do under sqrun) must write the same bytes to the
# terminal and the same file. Defaults: build/sqcc and build/sqrun.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
sqcc=${1:-$root/build/sqcc}
sqrun=${2:-$root/build/sqrun}
source_file=$root/guest/sqos/bin/edit.c
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sqcc" --os "$source_file" -o "$work/edit.prg" 2>"$work/os.err" && [ ! -s "$work/os.err" ] ||
    { echo "sqcc --os: errors or warnings:"; cat "$work/os.err"; exit 1; }
"$sqcc" "$source_file" -o "$work/edit.bin" 2>"$work/bin.err" && [ ! -s "$work/bin.err" ] ||
    { echo "sqcc: errors or warnings:"; cat "$work/bin.err"; exit 1; }

host=
if command -v cc >/dev/null; then
    mkdir "$work/include"
    cp "$root/guest/libc/include/sqos.h" "$work/include/"
    cat >"$work/stubs.c" <<'EOF'
#include <errno.h>
#include <sqos.h>
int sqos_console(long mode, struct sqos_console *info) { (void)mode, (void)info; return -ENOSYS; }
long sqos_read(long handle, void *buffer, long count) { (void)handle, (void)buffer, (void)count; return -ENOSYS; }
long sqos_write(long handle, const void *buffer, long count) { (void)handle, (void)buffer, (void)count; return -ENOSYS; }
EOF
    cc -std=gnu11 -Wall -Wextra -Werror -I "$work/include" "$source_file" "$work/stubs.c" -o "$work/edit.host" ||
        { echo "host cc: the editor does not build cleanly"; exit 1; }
    host=$work/edit.host
fi

passed=0
failed=0
# check NAME INITIAL KEYS EXPECTED [TEXT...]: INITIAL and EXPECTED are
# printf formats of the file before and after ("-" for no file), KEYS the
# printf format of the key bytes; each TEXT must show in the output.
check() {
    local name=$1 initial=$2 keys=$3 expected=$4 fail= text
    shift 4
    local dir=$work/$name
    mkdir -p "$dir/guest" "$dir/host"
    if [ "$initial" != - ]; then
        printf -- "$initial" >"$dir/guest/f.txt"
        printf -- "$initial" >"$dir/host/f.txt"
    fi
    printf -- "$keys" >"$dir/keys"
    timeout 60 "$sqrun" "$work/edit.bin" --dir "$dir/guest" --input "$dir/keys" -- f.txt >"$dir/guest.out" 2>"$dir/guest.err"
    local rc=$?
    [ $rc -eq 0 ] || fail="status $rc: $(head -c 300 "$dir/guest.err")"
    if [ -z "$fail" ]; then
        if [ "$expected" = - ]; then
            [ ! -e "$dir/guest/f.txt" ] || fail="a file was written"
        else
            printf -- "$expected" >"$dir/expected"
            cmp -s "$dir/expected" "$dir/guest/f.txt" ||
                fail="file: $(od -c "$dir/guest/f.txt" 2>&1 | head -5) expected $(od -c "$dir/expected" | head -5)"
        fi
    fi
    for text in "$@"; do
        if [ -z "$fail" ] && ! grep -qF -- "$text" "$dir/guest.out"; then
            fail="no \"$(printf %s "$text" | cat -v)\" in the output"
        fi
    done
    if [ -z "$fail" ] && [ -n "$host" ]; then
        (cd "$dir/host" && "$host" f.txt <"$dir/keys" >"$dir/host.out")
        cmp -s "$dir/host.out" "$dir/guest.out" || fail="terminal output differs from the host build's"
        if [ "$expected" != - ] && ! cmp -s "$dir/host/f.txt" "$dir/guest/f.txt"; then
            fail="file differs from the host build's"
        fi
    fi
    if [ -z "$fail" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $name: $fail"
    fi
}

E='\033'
# Typing, the arrows, End, Return splitting, Escape-letter save and quit.
check type_move 'hello world\nsecond line\nthird\n' "X${E}[B${E}[F!\rnew${E}s${E}q" \
    'Xhello world\nsecond line!\nnew\nthird\n' 'Wrote 4 lines'
# Ctrl-K deletes lines (the last one too, the cursor then going up);
# Ctrl-S and Ctrl-Q.
check kill_line 'a\nb\nc\nd\n' '\013\033[B\033[B\013\013>\023\021' '>b\n' 'Wrote 1 lines'
check kill_all 'only\n' '\013\013\023\021' '' 'Wrote 0 lines'
# Backspace at the start of a line and Delete at its end join lines; Home,
# Left across a line's start, and both Backspace codes.
check join 'ab\ncd\nef\ngh\n' "${E}[B\177${E}[F${E}[3~${E}[B${E}[H${E}[D\010-\023\021" 'abcde-\ngh\n' 'Wrote 2 lines'
check delete_at_end 'last\n' "${E}[F${E}[3~${E}[3~${E}OH${E}[C\177\023\021" 'ast\n'
# Search: from after the cursor, on past the last line to the top; an empty
# query repeats the last; Escape cancels (the byte after it is a key).
check find_next 'one two\nfoo one\none\n' "\006one\r[\006\r]\023\021" 'one two\nfoo [one\n]one\n'
check find_wrap 'one\ntwo\nthree one\n' "${E}[B${E}[B${E}[F\006one\r*\023\021" '*one\ntwo\nthree one\n' 'Search wrapped'
check find_cancel 'abc\nabc\n' "${E}[C\006abc${E}Z\023\021" 'aZbc\nabc\n'
check find_missing 'abc\n' "\006zzz\r\177Y\023\021" 'Yabc\n' 'Not found: zzz'
# A new file; a file without a final newline gets one.
check new_file - "line 1\rline 2\023\021" 'line 1\nline 2\n' 'New file'
check no_newline 'x\ny' "\023\021" 'x\ny\n' 'Wrote 2 lines'
# Quitting with changes takes a second Ctrl-Q (another key in between
# starts over); the end of the input quits without saving.
check quit_twice 'keep\n' "zz\021Q\021\021" 'keep\n' 'Unsaved changes: Ctrl-Q again quits without saving'
check quit_eof 'keep\n' "zz" 'keep\n'
check quit_none - "typed\021\021" '-'
# Long lines scroll sideways; tabs stop every 8 columns; rows past the
# screen scroll down, Page Up and Down keep the column (the rest of the
# screen is checked by the host build's identical output).
check long_line "$(printf 'x%.0s' {1..100})\n\tt\n" "${E}[F!${E}[B\033[F?\023\021" "$(printf 'x%.0s' {1..100})!\n\tt?\n" 'x!'
check tab 'a\tb\n' "${E}[F!\023\021" 'a\tb!\n' 'a       b!' $'\e[1;11H'
check many_lines "$(seq 1 40 | tr '\n' '@' | sed 's/@/\\n/g')" "${E}[6~${E}[B#${E}[5~${E}[5~+\023\021" \
    "$(seq 1 40 | sed 's/^1$/1+/; s/^25$/#25/' | tr '\n' '@' | sed 's/@/\\n/g')" '#25'

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
