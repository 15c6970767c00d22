#!/bin/sh
# Installs what building and testing need on Debian 12, skipping what is
# already there. Safe to run again. Uses sudo when not run as root.
#   scripts/setup.sh          build and run dependencies
#   scripts/setup.sh --test   also what the tests need
#   scripts/setup.sh --pictures  also what scripts/make_pictures.sh needs
set -eu

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages="cmake make g++ g++-multilib libedit-dev libx11-dev libasound2-dev libx11-dev:i386 libasound2-dev:i386 googletest libxtst-dev libxbyak-dev cpp"
if [ "${1:-}" = "--test" ]; then
  packages="$packages xvfb x11-xkb-utils clang libclang-rt-14-dev"
fi
if [ "${1:-}" = "--pictures" ]; then
  packages="$packages xvfb x11-apps x11-utils xdotool netpbm python3"
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

install() {
  if [ "${updated:-}" != yes ]; then
    as_root apt-get update -qq
    updated=yes
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

if [ -n "$missing" ]; then
  install $missing
fi

# The 32-bit deliverables need qemu-i386 where this kernel cannot execute
# 32-bit programs.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main(void) { return 0; }\n' > "$probe_dir/probe.c"
gcc -m32 -o "$probe_dir/probe" "$probe_dir/probe.c"
if ! "$probe_dir/probe" 2>/dev/null && ! command -v qemu-i386 >/dev/null 2>&1; then
  install qemu-user
fi
