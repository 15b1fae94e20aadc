#!/usr/bin/env python3
"""The program and its session: --version and --help answer without a display; with no X
display at all the program says so in one line and exits with status 1, writing nothing; on an
X display of its own its window carries the class the menu entry names and the icon, whatever
the program file is called.

Usage: session_check.py <program file> <version> <window class>
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import Checks, Copies, exit_confirm, stop, wait_for_exit, wait_for_window  # noqa: E402
from x_server import XServer  # noqa: E402
from desktop_window import icon_sizes, window_class  # noqa: E402

check = Checks()
program, version, wm_class = sys.argv[1:4]


def without_display(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


def run(folder, *args, env):
    return subprocess.run([os.path.join(folder, "pellow"), *args], env=env, cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=20)


def main():
    with Copies(program, "pellow-session-") as copies:
        folder = copies.folder("copy")
        os.makedirs(folder)
        shutil.copy2(program, folder)

        answer = run(folder, "--version", env=without_display())
        check(answer.returncode == 0 and answer.stdout == f"pellow {version}\n" and not answer.stderr,
              f"--version prints the version without a display: {answer}")
        answer = run(folder, "--help", env=without_display())
        check(answer.returncode == 0 and "PELLOW_CONFIG_DIR" in answer.stdout,
              f"--help tells how to force the settings folder: {answer}")

        for what, env, shown in [
                ("DISPLAY unset", without_display(), "DISPLAY is not set"),
                ("a display that does not answer", without_display(DISPLAY=":65000"), '":65000"')]:
            answer = run(folder, env=env)
            lines = answer.stderr.splitlines()
            check(answer.returncode == 1, f"{what}: the exit status is 1 ({answer.returncode})")
            check(len(lines) == 1 and lines[0].startswith("pellow: cannot start without an X display")
                  and shown in lines[0], f"{what}: one line tells why: {answer.stderr!r}")
            check(sorted(os.listdir(folder)) == ["pellow"], f"{what}: no file written")

        with XServer():
            # A copy renamed to the program's title: the class and the names Qt gives its own
            # hidden windows come from the program, not from the file's name, so the copy neither
            # changes class nor takes one of its own windows for a running copy.
            renamed = os.path.join(folder, "Pellow")
            shutil.copy2(program, renamed)
            process = subprocess.Popen([renamed], cwd=folder, env=without_display(
                DISPLAY=os.environ["DISPLAY"]), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            copies.processes.append(process)
            window = wait_for_window("Pellow")
            check(window, "the window shows on the X display")
            if window:
                check(window_class(window) == ("Pellow", wm_class),
                      f"the window's class is {wm_class}: {window_class(window)}")
                sizes = icon_sizes(window)
                check({16, 32, 48} <= sizes, f"the window carries the icon: sizes {sizes}")
                exit_confirm(window)
                check(wait_for_exit(process) == 0, "Exit > Confirm ends the program")
            stop(process)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
