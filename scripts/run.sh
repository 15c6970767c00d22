#!/bin/sh
# Sets up, builds and boots the guest: engine64 by default, or the deliverable
# named (engine, engine-slowrefresh, run under qemu-i386 where needed).
# The runnable tree is run/: run/bin/linux/<deliverable> and run/disk0.bin.
# Without a boot image of your own there, a demo image is made.
set -eu
cd "$(dirname "$0")/.."
deliverable=${1:-engine64}
scripts/setup.sh
scripts/build.sh
mkdir -p run/bin/linux
cp build/engine64 build/i386/engine build/i386/engine-slowrefresh run/bin/linux/
if [ ! -e run/disk0.bin ]; then
  build/make_demo_image run/disk0.bin
fi
program=run/bin/linux/$deliverable
if [ "$deliverable" != engine64 ] && ! build/i386/i386_probe 2>/dev/null; then
  exec qemu-i386 "$program"
fi
exec "$program"
