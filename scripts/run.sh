#!/bin/sh
# Sets up, builds what it boots and boots the guest in the runnable tree
# run/: run/bin/linux/<deliverable>, run/disk0.bin (the boot image) and
# run/disk1.bin.
#
#   scripts/run.sh [demo | IMAGE | SOURCE.sq | PROGRAM.c] [engine64 | engine | engine-slowrefresh]
#
# Without an image sqos boots, with its file system on run/disk1.bin (a copy
# of build/sqos-disk1.bin made when run/disk1.bin is missing, or holds no
# file system: the old one is kept beside it); `demo` boots the demo guest; a .sq source is assembled
# first, a .c program compiled by sqcc. The others get a run/disk1.bin of
# 1 MiB of zeros when it is missing.
# engine64 runs by default; the 32-bit deliverables run under qemu-i386
# where this kernel cannot execute them.
set -eu
usage="usage: scripts/run.sh [demo | IMAGE | SOURCE.sq | PROGRAM.c] [engine64 | engine | engine-slowrefresh]"
deliverable=engine64
program=""
for arg in "$@"; do
  case $arg in
    engine64 | engine | engine-slowrefresh) deliverable=$arg ;;
    demo) program=demo ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *)
      if [ -n "$program" ]; then echo "$usage" >&2; exit 2; fi
      program=$(realpath -- "$arg")
      ;;
  esac
done
if [ -n "$program" ] && [ "$program" != demo ] && [ ! -f "$program" ]; then
  echo "scripts/run.sh: no such file: $program" >&2
  exit 2
fi

cd "$(dirname "$0")/.."
scripts/setup.sh

# Only what this run needs: the deliverable, and the assembler, the compiler,
# sqos or the demo when they make the boot image (scripts/test.sh builds
# everything else).
guest_targets=""
case $program in
  "") guest_targets="sqos" ;;
  demo) guest_targets="demo" ;;
  *.sq) guest_targets="sqasm" ;;
  *.c) guest_targets="sqcc" ;;
esac
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "$deliverable" = engine64 ]; then
  cmake --build build -j"$(nproc)" --target engine64 $guest_targets
  built=build/engine64
else
  cmake --build build -j"$(nproc)" --target i386_tree-configure $guest_targets
  cmake --build build/i386 -j"$(nproc)" --target "$deliverable" i386_probe
  built=build/i386/$deliverable
fi
mkdir -p run/bin/linux
cp "$built" run/bin/linux/
case $program in
  "") cp build/sqos.bin run/disk0.bin
      if [ "$(head -c 4 run/disk1.bin 2>/dev/null)" != SQFS ]; then
        if [ -e run/disk1.bin ]; then
          mv run/disk1.bin run/disk1.bin.old
          echo "scripts/run.sh: run/disk1.bin held no file system: kept as run/disk1.bin.old" >&2
        fi
        cp build/sqos-disk1.bin run/disk1.bin
      fi ;;
  demo) cp build/demo.bin run/disk0.bin ;;
  *.sq) build/sqasm "$program" -o run/disk0.bin ;;
  *.c) build/sqcc "$program" -o run/disk0.bin ;;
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
