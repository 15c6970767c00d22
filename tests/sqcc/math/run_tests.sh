#!/bin/sh
# Builds the guest's math.c (with every name of <math.h> prefixed sq_, beside
# the host's library) and the C library's software floating point with the
# host's gcc, and compares them with the host's functions (test_math.c).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
libc=$here/../../../guest/libc
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cp "$libc/include/math.h" "$libc/include/float.h" "$build/"
sed -n 's/^[a-z]* \**\([_a-z0-9]*\)(.*/#define \1 sq_\1/p' "$build/math.h" > "$build/rename.h"
flags="-std=c99 -O2 -Wall -Wextra -ffp-contract=off -fno-builtin"
gcc $flags -I"$build" -include "$build/rename.h" -c "$libc/src/math.c" -o "$build/math.o"
gcc $flags -c "$libc/src/softfloat.c" -o "$build/softfloat.o"
gcc $flags -I"$build" -include "$build/rename.h" -c "$here/test_math_h.c" -o "$build/math_h.o"
gcc $flags -std=c11 -c "$here/test_math.c" -o "$build/test.o"
gcc "$build/math.o" "$build/softfloat.o" "$build/math_h.o" "$build/test.o" -lm -o "$build/test_math"
"$build/test_math"
