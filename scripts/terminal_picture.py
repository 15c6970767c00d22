#!/usr/bin/env python3
"""Boots a deliverable without a display on a pseudo-terminal of a known
size and draws its last complete terminal frame as a PNG picture: every
character cell a block of its background colour.

    terminal_picture.py ENGINE OUTPUT.png [COLUMNS ROWS SECONDS]

ENGINE is the program in a runnable tree (TREE/bin/linux/engine64); it is
stopped after SECONDS (default 4). The default terminal is 100 x 30.
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import zlib

CELL_WIDTH, CELL_HEIGHT = 8, 16
# The eight background colours of ESC[40m to ESC[47m, as a terminal shows them.
BACKGROUNDS = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0),
               (0, 0, 238), (205, 0, 205), (0, 205, 205), (229, 229, 229)]
FRAME_START = b"\x1b[1;1H"
CELL = re.compile(rb"\x1b\[1m\x1b\[4([0-7])m ")


def capture(engine, columns, rows, seconds):
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    child = subprocess.Popen([engine], cwd=os.path.dirname(engine), env=env, stdin=terminal,
                             stdout=terminal, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(terminal)
    output = bytearray()
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            ready, _, _ = select.select([controller], [], [], 0.1)
            if ready:
                try:
                    output += os.read(controller, 1 << 16)
                except OSError:
                    break
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
        os.close(controller)
    return bytes(output)


def last_frame(output, columns, rows):
    for frame in reversed(output.split(FRAME_START)):
        cells = [int(c) for c in CELL.findall(frame)]
        if len(cells) == columns * rows:
            return cells
    return None


def png(width, height, rgb_rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (3, 6):
        sys.exit(__doc__)
    engine, picture = os.path.abspath(sys.argv[1]), sys.argv[2]
    columns, rows, seconds = (int(a) for a in sys.argv[3:6]) if len(sys.argv) == 6 else (100, 30, 4)
    cells = last_frame(capture(engine, columns, rows, seconds), columns, rows)
    if cells is None:
        sys.exit("terminal_picture.py: no complete frame on the terminal")
    rgb_rows = []
    for r in range(rows):
        row = b"".join(bytes(BACKGROUNDS[c]) * CELL_WIDTH for c in cells[r * columns:(r + 1) * columns])
        rgb_rows += [row] * CELL_HEIGHT
    with open(picture, "wb") as out:
        out.write(png(columns * CELL_WIDTH, rows * CELL_HEIGHT, rgb_rows))


if __name__ == "__main__":
    main()
