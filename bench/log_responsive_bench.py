#!/usr/bin/env python3
"""The window stays responsive while the traffic log takes a flood: the time from Alt+S on the
main window to the setup editor's window appearing (the window manager mapping its frame), with
the log window open and following, once with no traffic and once under a loopback flood of
100,000 datagrams of 64 bytes a second that capture all reads. Goal: under the flood at most
1.5 times the time without traffic, and under 150 ms.

Runs on a virtual X server of its own framed by openbox. The key is sent with the XTEST
extension and the appearing window is seen as the MapNotify of a new top-level window on the
root, both through libX11 on the script's own connection, so no tool's start-up is timed. The
kernel's count of datagrams dropped for a full receive buffer (RcvbufErrors) is shown beside.

Usage: log_responsive_bench.py <path of pellow> <path of udp_flood> [trials per condition]
For steadier figures run it in a network namespace of its own:
  unshare --net sh -c 'ip link set lo up; python3 bench/log_responsive_bench.py ...'
"""

import ctypes
import ctypes.util
import os
import select
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import (Copies, XServer, crlf_lines, focus, free_port, keys,  # noqa: E402
                            open_by_keys, stop, wait_for_window, wait_until_gone)

FLOOD_RATE = 100_000
EDITOR = "Editing System Setup"
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _XMapEvent), ("pad", ctypes.c_long * 24)]


class KeysAndMaps:
    """A connection of the script's own to the X server: keys sent through XTEST, and the
    MapNotify events of the root window's children."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display),
                         SUBSTRUCTURE_NOTIFY_MASK)
        x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def _keycode(self, name):
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))

    def drain(self):
        event = _XEvent()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))

    def alt(self, letter):
        alt, key = self._keycode("Alt_L"), self._keycode(letter)
        for code, down in ((alt, 1), (key, 1), (key, 0), (alt, 0)):
            self.xtst.XTestFakeKeyEvent(self.display, code, down, 0)
        self.x11.XFlush(self.display)

    def wait_for_map(self, seconds):
        """Seconds until a top-level window (not a menu or tooltip) is mapped, or None."""
        start = time.perf_counter()
        end = start + seconds
        event = _XEvent()
        fd = self.x11.XConnectionNumber(self.display)
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
                    return time.perf_counter() - start
            left = end - time.perf_counter()
            if left <= 0:
                return None
            select.select([fd], [], [], left)


def receive_buffer_errors():
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return int(rows[1][rows[0].index("RcvbufErrors")])


def queue_bytes(port):
    """Bytes waiting in the receive queue of the UDP socket bound to the port."""
    with open("/proc/net/udp") as f:
        for row in f.readlines()[1:]:
            fields = row.split()
            if int(fields[1].split(":")[1], 16) == port:
                return int(fields[4].split(":")[1], 16)
    return None


def measure(x, main_window, process, trials):
    times = []
    for _ in range(trials):
        focus(main_window)
        time.sleep(0.3)
        x.drain()
        x.alt("s")
        took = x.wait_for_map(5)
        editor = wait_for_window(EDITOR, process, seconds=5)
        if took is None or editor is None:
            raise RuntimeError("the setup editor did not appear")
        times.append(took * 1000)
        focus(editor)
        keys("Escape")
        if not wait_until_gone(EDITOR, process):
            raise RuntimeError("the setup editor did not close")
        time.sleep(0.3)
    return times


def summary(name, times):
    return (f"{name:<28} median {statistics.median(times):7.1f} ms   "
            f"min {min(times):7.1f}   max {max(times):7.1f}   ({len(times)} trials)")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    program, flood = sys.argv[1], sys.argv[2]
    trials = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    with XServer(wm="openbox"), Copies(program, "pellow-responsive-") as copies:
        port = free_port()
        files = {
            "SD.dat": crlf_lines([b"UDPENABLED", b"UDPSERVER", b"PORT\t %d " % port,
                                  b"TXINTERVAL\t 50 "]),
            "EX.dat": crlf_lines([b"CAPTUREALL"]),
        }
        process = copies.start(files=files)
        main_window = wait_for_window("Pellow Server", process)
        if main_window is None:
            print("the program did not start")
            return 1
        log = open_by_keys(main_window, "Pellow Log", "alt+l", process=process)
        if log is None:
            print("the log window did not open")
            return 1
        x = KeysAndMaps()
        try:
            quiet = measure(x, main_window, process, trials)
            errors_before = receive_buffer_errors()
            seconds = trials * 1.5 + 10
            sender = subprocess.Popen([flood, str(port), str(FLOOD_RATE), str(seconds), "64"],
                                      stdout=subprocess.PIPE, text=True)
            time.sleep(3)  # the ring fills: the log follows a full ring from then on
            flooded = measure(x, main_window, process, trials)
            waiting = queue_bytes(port)
            stop(sender)
            sent = sender.stdout.read().strip()
            errors = receive_buffer_errors() - errors_before
        finally:
            x.close()
        print(f"Alt+S to the setup editor's window, the log open and following, capture all on")
        print(summary("no traffic", quiet))
        print(summary(f"{FLOOD_RATE:,} datagrams/s", flooded))
        ratio = statistics.median(flooded) / statistics.median(quiet)
        print(f"ratio of medians {ratio:.2f} (goal <= 1.5); under the flood "
              f"{statistics.median(flooded):.1f} ms (goal < 150 ms)")
        print(f"receive buffer drops during the flood (RcvbufErrors): {errors}; bytes waiting on "
              f"the socket at the end of the trials: {waiting}; sender: {sent or 'stopped'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
