#!/usr/bin/env python3
"""The README's pictures can be refreshed: scripts/screenshots.py, run twice on the built program
(each run on an X server of its own), writes every picture the README shows, the same pixels
both times (a picture that shows a moment, such as measured figures, as large both times), each
as large as the picture kept in docs/ (so the kept ones show the windows as they are now laid
out). Every picture the README names is kept in docs/.

Usage: screenshots_check.py <program file>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True  # no cache files in the source tree
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from pellow_session import Checks, free_port  # noqa: E402
from screenshots import SHOWS_THE_MOMENT  # noqa: E402

check = Checks()
program = os.path.abspath(sys.argv[1])


def png_size(path):
    """(width, height) from the header of a PNG file."""
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is a PNG file")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def png_pixels(path):
    """The image data of a PNG file, unpacked: what two files must share to show the same."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks = 8, []
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            chunks.append(data[pos + 8:pos + 8 + length])
        pos += 12 + length
    return zlib.decompress(b"".join(chunks))


def shots(folder, port):
    result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "screenshots.py"),
                             "--out", folder, "--port", str(port), program],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=150)
    check(result.returncode == 0, f"screenshots.py succeeds: {result.stdout}")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def main():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        shown = sorted(set(re.findall(r"\]\(docs/([^)]+\.png)\)", f.read())))
    check("main-window.png" in shown, f"the README shows the main window: {shown}")
    for name in shown:
        check(os.path.isfile(os.path.join(ROOT, "docs", name)), f"docs/{name} is kept")

    work = tempfile.mkdtemp(prefix="pellow-shots-check-")
    try:
        port = free_port()
        first = shots(os.path.join(work, "first"), port)
        second = shots(os.path.join(work, "second"), port)
        check(first == second, f"both runs write the same pictures: {first} and {second}")
        for name in shown:
            check(name in first, f"the script writes {name}")
        for name in sorted(set(first) & set(second)):
            a, b = os.path.join(work, "first", name), os.path.join(work, "second", name)
            if name in SHOWS_THE_MOMENT:
                check(png_size(a) == png_size(b), f"{name} is as large in both runs")
            else:
                check(png_size(a) == png_size(b) and png_pixels(a) == png_pixels(b),
                      f"{name} is the same in both runs")
            kept = os.path.join(ROOT, "docs", name)
            if os.path.isfile(kept):
                check(png_size(a) == png_size(kept),
                      f"docs/{name} is as large as the window now ({png_size(kept)} against "
                      f"{png_size(a)}): refresh it with scripts/screenshots.py")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
