#!/usr/bin/env python3
"""Writes src/startup.order, the functions of the program that run from its start until its first
window has settled, which the link places first (see cmake/StartupOrder.cmake).

It runs a copy of the program under callgrind on an X server of its own (Xvfb), as the floors
benchmark starts it (default settings, a fresh folder), waits for the main window and a second
more, ends it and takes the program's own functions from callgrind's record, by their linker
names. Run it again after a change to what start-up does; a list that has fallen behind still
links, and only costs memory.

Usage: scripts/startup-order.py [build/bin folder (build/bin)] [output (src/startup.order)]
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from pellow_session import XServer, copy_parts, wait_for_window  # noqa: E402

HEADER = """\
# The functions the program runs from its start until its first window has settled, by their
# linker names: the link lays them out first (cmake/StartupOrder.cmake). Written by
# scripts/startup-order.py; run it again after changing what start-up does.
"""


def executed_functions(record, program):
    """The functions of `program` with any cost in a callgrind record, in the record's order."""
    objects, functions = {}, {}
    current_object, names = None, []
    define = re.compile(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$")
    for line in open(record, encoding="utf-8", errors="replace"):
        found = define.match(line.rstrip("\n"))
        if not found:
            continue
        kind, number, name = found.groups()
        table = objects if kind.endswith("ob") else functions
        if name is not None:
            table[number] = name
        if kind == "ob":
            current_object = objects.get(number)
        elif kind == "fn" and current_object is not None:
            if os.path.realpath(current_object) == os.path.realpath(program):
                names.append(functions[number])
    seen, ordered = set(), []
    for name in names:
        name = re.sub(r"'\d+$", "", name)  # callgrind's mark of a recursion level
        if name.startswith("0x") or name in seen:
            continue
        seen.add(name)
        ordered.append(name)
    return ordered


def main():
    bin_folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.normpath(os.path.join(SOURCE, "src", "startup.order"))
    if not shutil.which("valgrind"):
        print("startup-order: valgrind is not installed", file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="pellow-startup-order-")
    try:
        program = os.path.join(work, "pellow")
        shutil.copy2(os.path.join(bin_folder, "pellow"), program)
        copy_parts(bin_folder, work)
        record = os.path.join(work, "callgrind.out")
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env["HOME"] = work
        with XServer():
            process = subprocess.Popen(
                ["valgrind", "--tool=callgrind", "--demangle=no",
                 f"--callgrind-out-file={record}", program],
                cwd=work, env=dict(env, DISPLAY=os.environ["DISPLAY"]),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = wait_for_window("Pellow", process, seconds=180)
            if window:
                time.sleep(1.0)  # what the first window does once shown (the benchmark's settle)
            process.send_signal(signal.SIGTERM)  # callgrind writes its record as the process ends
            process.wait(timeout=120)
        if not window:
            print("startup-order: the program showed no window", file=sys.stderr)
            return 1
        names = executed_functions(record, program)
        with open(output, "w", encoding="utf-8") as f:
            f.write(HEADER)
            f.writelines(name + "\n" for name in names)
        print(f"startup-order: {len(names)} functions written to {output}")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
