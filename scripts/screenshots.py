#!/usr/bin/env python3
"""Takes the README's screenshots afresh: runs the built program on a virtual X server of its own
(framed by openbox when it is installed), drives it from the keyboard as an operator would, and
writes each window as it shows on screen, frame included, to a PNG file in docs/.

The program runs as a server on 127.0.0.1 and a fixed port in a folder of its own and is sent one
datagram, so that the main window shows something received; the packets window shows three
packets kept in its PK.dat. The sender then echoes, dropping one datagram in 50, while the link
test window runs a five-second test toward it, so that its figures and plot show a run, and the
log's Peers and Rates views show that run's traffic. Nothing else in the pictures depends on the
machine or the moment, so two runs on one machine write the same files but for the pictures in
SHOWS_THE_MOMENT. A window whose menu entry this build does not have yet is left out, with a
note. Every wait is bounded; the program is ended at the end.

Usage: scripts/screenshots.py [--out FOLDER] [--port PORT] [program file]
  --out   where the PNG files go (docs/ unless given)
  --port  the server's port, shown in the main window (5005 unless given)
  program build/bin/pellow unless given
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from pellow_session import (Copies, XServer, crlf_lines, exit_confirm, focus,  # noqa: E402
                            keys, type_text, udp_socket, wait_for_window, wait_until_gone)
import x_screenshot  # noqa: E402

DOCS = os.path.join(ROOT, "docs")
PORT = 5005
# Where this run writes its pictures: DOCS unless --out says otherwise.
out_folder = DOCS
# The pictures that show a moment (times of datagrams, figures measured in a run): alike in size
# from run to run, not in every pixel.
SHOWS_THE_MOMENT = {"log-window.png", "link-test.png", "peers-window.png", "rates-window.png"}

# The windows besides the main one: file name, title, the keys on the main window that open it,
# the keys on the window that close it again.
WINDOWS = [
    ("setup-editor.png", "Editing System Setup", ["alt+s"], ["Escape"]),
    ("set-picker.png", "EditPick", ["alt+t"], ["Escape"]),
    ("packets-window.png", "Pellow Packets", ["alt+p"], ["Escape"]),
    ("log-window.png", "Pellow Log", ["alt+l"], ["Escape"]),
]
LINK_TEST = "Pellow Link Test"
# The packets window's table: three packets kept in PK.dat, one of each kind of Data.
PACKETS = crlf_lines([b"NAME\tHello", b"TO\t127.0.0.1:5006", b"DATA\tHello from Pellow\\r\\n",
                      b"NAME\tNumbered", b"DATA\tprobe {seq} at {time}", b"MACROS",
                      b"REPEAT\t 100 ", b"COUNT\t 10 ",
                      b"NAME\tWake-up", b"TO\t[::1]:9", b"DATA\tff ff ff ff ff ff", b"HEX"])
# The log's views, opened from the log after the link test's run: file name, title, the keys
# on the log that open it.
LOG_VIEWS = [("peers-window.png", "Pellow Peers", ["ctrl+p"]),
             ("rates-window.png", "Pellow Rates", ["ctrl+r"])]


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=20).stdout


def outer_rect(window):
    """The window as the operator sees it: the manager's frame around it, or the window itself
    without a manager."""
    top = str(window)
    for _ in range(10):
        tree = run("xwininfo", "-tree", "-id", top)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        if parent is None or root is None or parent.group(1) == root.group(1):
            break
        top = parent.group(1)
    info = run("xwininfo", "-id", top)

    def value(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def settled_image(window, seconds=10):
    """The window's pixels once they have stopped changing: two reads a while apart alike, and
    the frame where it was (a busy machine paints and frames late)."""
    time.sleep(0.5)
    rect = outer_rect(window)
    image = x_screenshot.grab(rect)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.4)
        again_rect = outer_rect(window)
        again = x_screenshot.grab(again_rect)
        if again_rect == rect and again == image:
            break
        rect, image = again_rect, again
    return image


def shoot(window, name):
    path = os.path.join(out_folder, name)
    with open(path, "wb") as f:
        f.write(x_screenshot.png_bytes(*settled_image(window)))
    print(f"wrote {path}")


class DroppingEcho:
    """The peer socket as an echo server for the with block: every datagram back to its sender
    but one in 50."""

    def __init__(self, sock):
        self.sock = sock
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def _serve(self):
        heard = 0
        while self.running:
            if not select.select([self.sock], [], [], 0.1)[0]:
                continue
            try:
                data, sender = self.sock.recvfrom(65536)
            except BlockingIOError:
                continue
            heard += 1
            if heard % 50 != 0:
                self.sock.sendto(data, sender)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.running = False
        self.thread.join(timeout=5)
        return False


def shoot_link_test(main_window, process, peer):
    """Link > Test, a five-second test toward the last sender (200 probes/s of 100 bytes, 1,000 of
    them, a timeout of 500 ms), the window once it has finished."""
    focus(main_window)
    keys("alt+k")
    time.sleep(0.3)  # the menu opens before its item's key
    keys("t")
    window = wait_for_window(LINK_TEST, process, seconds=3)
    if window is None:
        print(f"left out link-test.png: no {LINK_TEST!r} window opens from Alt+K then T")
        keys("Escape", "Escape")
        return
    with DroppingEcho(peer):
        focus(window)
        # Each box by its access key: the keyboard starts on Start.
        for key, value in [("alt+p", "200"), ("alt+z", "100"), ("alt+n", "1000"),
                           ("alt+i", "500")]:
            keys(key, "ctrl+a")
            type_text(value)
        keys("alt+s")
        time.sleep(7)  # five seconds of probes, one timeout, the figures shown
        shoot(window, "link-test.png")
    focus(window)
    keys("Escape")
    wait_until_gone(LINK_TEST, process)


def shoot_log_views(main_window, process):
    """The Peers and Rates views of the log, on the traffic of the link test's run."""
    focus(main_window)
    keys("alt+l")
    log = wait_for_window("Pellow Log", process, seconds=3)
    if log is None:
        print("left out the log's views: no 'Pellow Log' window opens from alt+l")
        return
    for name, title, opening in LOG_VIEWS:
        focus(log)
        keys(*opening)
        window = wait_for_window(title, process, seconds=3)
        if window is None:
            print(f"left out {name}: no {title!r} window opens from {'+'.join(opening)}")
            continue
        shoot(window, name)
        focus(window)
        keys("Escape")
        wait_until_gone(title, process)
    focus(log)
    keys("Escape")
    wait_until_gone("Pellow Log", process)


def main():
    parser = argparse.ArgumentParser(description="Takes the README's screenshots afresh.")
    parser.add_argument("--out", default=DOCS)
    parser.add_argument("--port", type=int, default=PORT)
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build", "bin", "pellow"))
    options = parser.parse_args()
    global out_folder
    program, out_folder, port = options.program, options.out, options.port
    if not os.access(program, os.X_OK):
        print(f"no program at {program}: build it first (cmake -S . -B build && cmake --build build)")
        return 1
    os.makedirs(out_folder, exist_ok=True)
    wm = "openbox" if shutil.which("openbox") else None
    # This host's address is given, so the parameter panel shows no name the machine resolved.
    settings = crlf_lines([b"UDPENABLED", b"UDPSERVER", b"MYIP\t127.0.0.1", b"PORT\t %d " % port,
                           b"TXINTERVAL\t 100 "])
    sets = crlf_lines([b"LABEL\tBench rig", b"DATA\t 12 ", b"LABEL\tRemote site", b"DATA\t 7 "])
    with XServer(wm=wm), Copies(program, "pellow-shots-") as copies, udp_socket() as peer:
        process = copies.start(files={"SD.dat": settings, "DS.dat": sets, "PK.dat": PACKETS})
        main_window = wait_for_window("Pellow Server", process)
        if main_window is None:
            print("the program did not show its main window")
            return 1
        peer.sendto(b"Hello from the peer", ("127.0.0.1", port))
        shoot(main_window, "main-window.png")
        for name, title, opening, closing in WINDOWS:
            focus(main_window)
            keys(*opening)
            window = wait_for_window(title, process, seconds=3)
            if window is None:
                print(f"left out {name}: no {title!r} window opens from {'+'.join(opening)}")
                keys("Escape")  # a menu that the keys may have opened instead
                continue
            shoot(window, name)
            focus(window)
            keys(*closing)
            wait_until_gone(title, process)
        shoot_link_test(main_window, process, peer)
        shoot_log_views(main_window, process)
        exit_confirm(main_window)
    return 0


if __name__ == "__main__":
    sys.exit(main())
