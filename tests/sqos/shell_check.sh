#!/bin/bash
# Checks sqos's shell (guest/sqos/bin/sh.c) without the kernel: the parser
# (--parse) and the line editor (--edit) of its -DSH_TEST build, run by the
# guest under sqrun and built by the host's gcc (which must print the same,
# with the address and undefined-behaviour checkers on), and a few scripts
# run by the plain build, whose sqos_ calls all fail with ENOSYS.
# usage: tests/sqos/shell_check.sh [DIR holding sqcc and sqrun]
set -u
tools=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build}
root=$(cd "$(dirname "$0")/../.." && pwd)
src=$root/guest/sqos/bin/sh.c
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# ---- Builds: the program for sqos (no diagnostics at all), the test build
# for sqrun, and the test build on the host.
if ! "$tools/sqcc" --os "$src" -o "$work/sh" >"$work/os.log" 2>&1 || [ -s "$work/os.log" ]; then
    cat "$work/os.log"
    fail "sqcc --os"
fi
"$tools/sqcc" -DSH_TEST "$src" -o "$work/sh_test.bin" || fail "sqcc -DSH_TEST"
"$tools/sqcc" "$src" -o "$work/sh_plain.bin" || fail "sqcc"
mkdir "$work/host"
cp "$root/guest/libc/include/sqos.h" "$work/host/"
cat >"$work/host/machine.h" <<'EOF'
#define console_open_read 1
#define console_open_write 2
#define console_open_append 4
#define console_open_create 8
#define console_open_truncate 16
#define console_kind_open 1
#define console_kind_close 2
EOF
gcc -std=c11 -Wall -Wextra -Werror -g -fsanitize=address,undefined -fno-sanitize-recover=all -DSH_TEST \
    -I"$work/host" "$src" "$root/guest/libc/src/sqos.c" -o "$work/sh_host" || fail "gcc -DSH_TEST"

# Runs the test build on the guest and on the host with input file $1 and
# arguments $2...: the guest's output in $work/out; the two must agree.
both() {
    local input=$1
    shift
    "$tools/sqrun" "$work/sh_test.bin" --input "$input" -- "$@" >"$work/out" 2>&1
    "$work/sh_host" "$@" <"$input" >"$work/host.out" 2>&1 || fail "host build failed on $input"
    cmp -s "$work/out" "$work/host.out" || {
        diff "$work/host.out" "$work/out" | head -20
        fail "guest and host differ on $input"
    }
}

# ---- The parser: each line, then its pipelines ([words], redirections,
# '|', '&', {source}), "end" after the last; $? is 3.
cat >"$work/parse.in" <<'EOF'
  echo   'a b'  "c \"d\" \\ \$ \x"  e\ f\;g ''  ""
ls -l | grep x | wc -l > out.txt
cat < in >> log &
a;b ; c&d
echo $? "$?" '$?' x$?y \$? $x "a'b" 'a"b' a\
echo # comment
# only a comment
echo a#b '#' \# c;#d
echo a>f b<g c>>h > last
> empty
echo 'unterminated
echo "unterminated\"
| x
x |
x | | y
; x
x ;;
&
x > | y
x <
x >>;
echo a; echo b |
x & y &
EOF
cat >"$work/parse.expected" <<'EOF'
  echo   'a b'  "c \"d\" \\ \$ \x"  e\ f\;g ''  ""
  [echo] [a b] [c "d" \ $ \x] [e f;g] [] []  {echo   'a b'  "c \"d\" \\ \$ \x"  e\ f\;g ''  ""}
  end
ls -l | grep x | wc -l > out.txt
  [ls] [-l] | [grep] [x] | [wc] [-l] >out.txt  {ls -l | grep x | wc -l > out.txt}
  end
cat < in >> log &
  [cat] <in >>log &  {cat < in >> log}
  end
a;b ; c&d
  [a]  {a}
  [b]  {b}
  [c] &  {c}
  [d]  {d}
  end
echo $? "$?" '$?' x$?y \$? $x "a'b" 'a"b' a\
  [echo] [3] [3] [$?] [x3y] [$?] [$x] [a'b] [a"b] [a\]  {echo $? "$?" '$?' x$?y \$? $x "a'b" 'a"b' a\}
  end
echo # comment
  [echo]  {echo}
  end
# only a comment
  end
echo a#b '#' \# c;#d
  [echo] [a#b] [#] [#] [c]  {echo a#b '#' \# c}
  end
echo a>f b<g c>>h > last
  [echo] [a] [b] [c] <g >last  {echo a>f b<g c>>h > last}
  end
> empty
   >empty  {> empty}
  end
echo 'unterminated
sh: syntax error: unterminated quote
echo "unterminated\"
sh: syntax error: unterminated quote
| x
sh: syntax error near |
x |
sh: syntax error near |
x | | y
sh: syntax error near |
; x
sh: syntax error near ;
x ;;
  [x]  {x}
sh: syntax error near ;
&
sh: syntax error near &
x > | y
sh: syntax error near |
x <
sh: syntax error near newline
x >>;
sh: syntax error near ;
echo a; echo b |
  [echo] [a]  {echo a}
sh: syntax error near |
x & y &
  [x] &  {x}
  [y] &  {y}
  end
EOF
both "$work/parse.in" --parse
cmp -s "$work/out" "$work/parse.expected" || {
    diff "$work/parse.expected" "$work/out"
    fail "parse table"
}

# ---- The line editor: keys in, the lines it gives out ("=> [LINE]").
# Completion sees /bin/{cat,less,ls}, /home/{notes.txt,dog,my file,docs/a.txt,.hidden}
# (the current directory is /home).
paths=(/bin/ /bin/ls /bin/less /bin/cat /home/notes.txt /home/docs/ /home/docs/a.txt /home/dog "/home/my file" /home/.hidden)
L=$'\e[D' R=$'\e[C' U=$'\e[A' D=$'\e[B' HOME=$'\e[H' END=$'\e[F' DEL=$'\e[3~' BS=$'\x7f' CR=$'\r' TAB=$'\t'
keys="abc$L${L}X$HOME${L}z$END$R!$CR"         # insert inside; moves stop at the ends
keys+="abcd$L$L$BS$DEL"$'\e[1;5Dx\e[3;5~\r'  # Backspace and Delete at the cursor; keys with modifiers
keys+="x$BS$BS$DEL"$'\b\r'                    # both at an empty line's ends (8 too)
keys+="$U$U$CR"                                # history: the line before last
keys+="new$U$U$D$D$D$CR"                        # Down comes back to the line being typed
keys+="$D${D}q$CR"                             # no history below the new line
keys+=$'\ex\e[Dy\r'                            # Escape alone, then keys as usual
keys+=$'ab\x03'"ab"$'\x04'"$CR"                # Ctrl-C cancels; Ctrl-D ends only an empty line
keys+="ca$TAB$CR"                              # a command from /bin, ' ' after it
keys+="ca"$'\e\e'"$CR"                          # Escape twice completes as Tab does
keys+="l$TAB$TAB${TAB}s$CR"                    # several: nothing in common beyond "l"
keys+="cat no$TAB$CR"                          # a file of the current directory
keys+="cat do${TAB}c$TAB$TAB$CR"               # common prefix, then '/' after a directory
keys+="cat my$TAB$CR"                          # a blank in the name is escaped
keys+="cat my\\ $TAB$CR"                       # and the escaped prefix completes
keys+="/bin/c$TAB$CR"                          # a command word with '/' is a path
keys+="cat /bi$TAB$CR"                         # an absolute path
keys+="echo x > no${TAB}$CR"                   # a redirection's file
keys+="ls|ca$TAB$CR"                           # a command after '|'
keys+="cat zz$TAB$CR"                          # no match: nothing changes
keys+="cat .$TAB$CR"                           # names with '.' first only for a '.'
keys+="cat $TAB$TAB$CR"                        # the current directory's names listed
keys+="cat no${HOME}le$TAB$CR"                 # the word before the cursor
keys+=$'\x04'
printf '%s' "$keys" >"$work/edit.in"
cat >"$work/edit.expected" <<'EOF'
=> [zaXbc!]
=> [xd]
=> []
=> [zaXbc!]
=> [new]
=> [q]
=> [yx]
=> cancel
=> [ab]
=> [cat ]
=> [cat ]
=> [ls]
=> [cat notes.txt ]
=> [cat docs/a.txt ]
=> [cat my\ file ]
=> [cat my\ file ]
=> [/bin/cat ]
=> [cat /bin/]
=> [echo x > notes.txt ]
=> [ls|cat ]
=> [cat zz]
=> [cat .hidden ]
=> [cat ]
=> [less cat no]
=> end
EOF
both "$work/edit.in" --edit "${paths[@]}"
grep -a '^=>' "$work/out" >"$work/edit.lines"
cmp -s "$work/edit.lines" "$work/edit.expected" || {
    diff "$work/edit.expected" "$work/edit.lines"
    fail "line editor"
}
grep -aqx 'less  ls' "$work/out" || fail "the second Tab lists the candidates"
grep -aqx 'docs/      my file' "$work/out" && grep -aqx 'dog        notes.txt' "$work/out" ||
    fail "the names in columns, down then across"

# The screen the editor leaves (a 30-column console, the prompt "$ "): the
# cursor's row and column after some keys, from a small model of the
# console's \r, \n, ESC[K and ESC[nD.
screen() {
    local keys=$1 expected=$2
    printf '%s' "$keys" >"$work/screen.in"
    both "$work/screen.in" --edit "${paths[@]}"
    local got
    got=$(python3 - "$work/out" <<'EOF'
import re, sys
data = open(sys.argv[1], 'rb').read().decode('latin-1')
rows, row, col = [''], 0, 0
for m in re.finditer(r'\x1b\[(\d*)([A-Za-z])|(.)', data, re.S):
    if m.group(3) is None:
        n = int(m.group(1) or 1)
        if m.group(2) == 'K': rows[row] = rows[row][:col]
        elif m.group(2) == 'D': col = max(0, col - n)
    elif m.group(3) == '\r': col = 0
    elif m.group(3) == '\n':
        row, col = row + 1, 0
        rows.append('')
    else:
        line = rows[row].ljust(col)
        rows[row] = line[:col] + m.group(3) + line[col + 1:]
        col += 1
print('%s|%d' % (rows[row], col))
EOF
)
    [ "$got" = "$expected" ] || fail "screen after $(printf '%q' "$keys"): '$got', not '$expected'"
}
long=abcdefghijklmnopqrstuvwxyz0123456789
screen "abc$L" '$ abc|4'
screen "abc$L$L" '$ abc|3'
screen "abc$L${L}X" '$ aXbc|4'
screen "abc${HOME}x$DEL" '$ xbc|3'
screen "$long" '$ jklmnopqrstuvwxyz0123456789|29'
screen "$long$HOME" '$ abcdefghijklmnopqrstuvwxyz0|2'
screen "$long$HOME$R$R$END" '$ jklmnopqrstuvwxyz0123456789|29'
screen "$long$L$L$L$L$L$L" '$ jklmnopqrstuvwxyz0123456789|23'
screen "$long$HOME$DEL$DEL$DEL$DEL$DEL$DEL$DEL$DEL$DEL$DEL" '$ klmnopqrstuvwxyz0123456789|2'
screen "cat ${TAB}${TAB}" '$ cat |6'
screen "ab$U$D" '$ ab|4'

# ---- Scripts on the plain build (sqos_ calls fail with ENOSYS): the exit
# status and messages.
script() {
    local text=$1 status=$2 output=$3
    printf '%s' "$text" >"$work/script.in"
    "$tools/sqrun" "$work/sh_plain.bin" --input "$work/script.in" >"$work/out" 2>&1
    local got=$?
    [ "$got" = "$status" ] || fail "script $(printf '%q' "$text"): status $got, not $status"
    [ "$(cat "$work/out")" = "$output" ] || fail "script $(printf '%q' "$text"): output '$(cat "$work/out")'"
}
script $'exit 7; exit 8\n' 7 ''
script $'x |\nexit $?\n' 2 'sh: syntax error near |'
script $'echo a; echo \'b\n' 2 'sh: syntax error: unterminated quote'
script $'prog a b\n' 126 'sh: prog: Function not implemented'
script $'prog\nexit "$?"\n' 126 'sh: prog: Function not implemented'
script $'# nothing\n\n   \n' 0 ''
script $'exit 1x\n' 2 'sh: exit: 1x: a number is needed'
script $'cd /x; pwd\n' 1 $'sh: cd: /x: Function not implemented\nsh: pwd: Function not implemented'
script $'pwd > f\n' 1 'sh: f: Function not implemented'
script $'jobs; wait\nwait 5' 127 'sh: wait: 5: no such job'

if [ "$failures" -eq 0 ]; then echo "shell_check: all passed"; else echo "shell_check: $failures failed"; exit 1; fi
