#!/bin/sh
# run_i386.sh PROBE PROGRAM [ARGS...]
# Runs a 32-bit x86 program natively, or under qemu-i386 where this kernel
# cannot execute 32-bit binaries (PROBE is a do-nothing 32-bit program).
probe=$1
shift
if "$probe" 2>/dev/null; then
  exec "$@"
fi
exec qemu-i386 "$@"
