#!/bin/sh
# Makes the README's pictures of the demo guest booted by engine64:
#   docs/demo-window.png    its window on a private Xvfb server, after a few
#                           typed keys, with the pointer in the window
#   docs/demo-terminal.png  the terminal mode (no display) on a 100 x 30
#                           pseudo-terminal, drawn by terminal_picture.py
#   docs/snake-window.png   the snake game in C (guest/examples/snake.c) in
#                           its window, during a round
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --pictures
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target engine64 demo snake

work=$(mktemp -d)
xvfb_pid=""
engine_pid=""
cleanup() {
  [ -z "$engine_pid" ] || kill "$engine_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/tree/bin/linux" docs
cp build/engine64 "$work/tree/bin/linux/"
cp build/demo.bin "$work/tree/disk0.bin"
truncate -s 1M "$work/tree/disk1.bin"

# Waits up to 30 s for a command to succeed.
wait_for() {
  tries=300
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "make_pictures.sh: gave up waiting for: $*" >&2; exit 1; }
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

(cd "$work/tree" && exec timeout 120 bin/linux/engine64 </dev/null >/dev/null) &
engine_pid=$!
window_id() { xwininfo -root -children | awk '/^ +0x/ { print $1; exit }'; }
has_window() { [ -n "$(window_id)" ]; }
wait_for has_window
window=$(window_id)
sleep 1
xdotool windowfocus "$window" mousemove --window "$window" 640 330
xdotool type --delay 200 "hello from subleq"
xdotool key --delay 200 Return
xdotool type --delay 200 "1 + 1 = 2"
sleep 1
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >docs/demo-window.png
xdotool key Escape
wait "$engine_pid" || true
engine_pid=""

# The game: a round started, the snake steered into a bend.
cp build/snake.bin "$work/tree/disk0.bin"
rm "$work/tree/disk1.bin"
truncate -s 1M "$work/tree/disk1.bin"
(cd "$work/tree" && exec timeout 120 bin/linux/engine64 </dev/null >/dev/null) &
engine_pid=$!
wait_for has_window
window=$(window_id)
sleep 2
xdotool windowfocus "$window" key space
sleep 2.5
xdotool key Down
sleep 1
xdotool key Right
sleep 0.4
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >docs/snake-window.png
xdotool key Escape
wait "$engine_pid" || true
engine_pid=""

scripts/terminal_picture.py "$work/tree/bin/linux/engine64" docs/demo-terminal.png 100 30 4
echo "docs/demo-window.png, docs/demo-terminal.png and docs/snake-window.png written"
