#!/bin/sh
# check_executor_code.sh BINARY...
# The interpreter's hot loops (whole bursts, and the half passes that
# engine64's translated bursts leave to it) must stay free of locked
# instructions (the 32-bit build's indivisible 8-byte accesses are SSE2
# moves) and of conditional moves (the next-instruction choice must stay a
# predicted branch).
status=0
for binary in "$@"; do
  code=$(objdump -d --no-show-raw-insn -C "$binary" | awk '/(run_burst_on<(false|true)>|run_wide_halves_on)\(unsigned char\*.*>:$/ {on=1; next} on && /^$/ {on=0} on')
  if [ -z "$code" ]; then
    echo "$binary: no run_burst_on found"
    status=1
    continue
  fi
  bad=$(printf '%s\n' "$code" | grep -E '\b(lock|cmov[a-z]*|cmpxchg8b)\b' || true)
  if [ -n "$bad" ]; then
    echo "$binary: forbidden instructions in the executor:"
    printf '%s\n' "$bad"
    status=1
  fi
done
exit $status
