#!/bin/sh
# Sets up, builds and boots the guest in the runnable tree run/:
# run/bin/linux/<deliverable>, run/disk0.bin (the boot image) and
# run/disk1.bin (made, 1 MiB of zeros, when missing).
#
#   scripts/run.sh [IMAGE | SOURCE.sq] [engine64 | engine | engine-slowrefresh]
#
# Without an image the demo guest boots; a .sq source is assembled first.
# engine64 runs by default; the 32-bit deliverables run under qemu-i386
# where this kernel cannot execute them.
set -eu
usage="usage: scripts/run.sh [IMAGE | SOURCE.sq] [engine64 | engine | engine-slowrefresh]"
deliverable=engine64
program=""
for arg in "$@"; do
  case $arg in
    engine64 | engine | engine-slowrefresh) deliverable=$arg ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *)
      if [ -n "$program" ]; then echo "$usage" >&2; exit 2; fi
      program=$(realpath -- "$arg")
      ;;
  esac
done
if [ -n "$program" ] && [ ! -f "$program" ]; then
  echo "scripts/run.sh: no such file: $program" >&2
  exit 2
fi

cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
mkdir -p run/bin/linux
cp build/engine64 build/i386/engine build/i386/engine-slowrefresh run/bin/linux/
case $program in
  "") cp build/demo.bin run/disk0.bin ;;
  *.sq) build/sqasm "$program" -o run/disk0.bin ;;
  *) if [ "$program" != "$(realpath run/disk0.bin 2>/dev/null || true)" ]; then cp -- "$program" run/disk0.bin; fi ;;
esac
if [ ! -e run/disk1.bin ]; then
  truncate -s 1M run/disk1.bin
fi

binary=run/bin/linux/$deliverable
if [ "$deliverable" != engine64 ] && ! build/i386/i386_probe 2>/dev/null; then
  exec qemu-i386 "$binary"
fi
exec "$binary"
