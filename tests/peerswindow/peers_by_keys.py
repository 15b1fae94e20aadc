#!/usr/bin/env python3
"""The Peers and Rates windows of the real program on a virtual X server of the script's own,
framed by openbox, driven by keystrokes: in the log, Ctrl+P opens "Pellow Peers" with a row for
each sender, Ctrl+S there saves them as CSV through the file dialog, Enter filters the log to the
selected peer (the log then saves only that peer's rows), Esc closes; Ctrl+R opens "Pellow Rates",
whose Ctrl+S has the view draw the plot into a PNG file; the exit writes both windows' places into
KDZui.dat. Every wait is bounded; the program is ended at the end.

Usage: peers_by_keys.py <path of the program file>
"""

import os
import socket
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, exit_confirm, focus,  # noqa: E402
                            free_port, keys, open_by_keys, read, server_settings, start_shown,
                            type_text, wait_for_exit, wait_for_file, wait_for_window,
                            wait_until_gone)

check = Checks()


def save_through_dialog(title, path, process):
    """Types the path into the save dialog of that title and saves: the file's bytes, or None."""
    dialog = wait_for_window(title, process)
    if not check(dialog is not None, f"Ctrl+S asks for a file ({title})"):
        return None
    focus(dialog)
    keys("ctrl+a")
    type_text(path)
    keys("Return")
    check(wait_until_gone(title, process), f"Enter in the dialog saves ({title})")
    return wait_for_file(path)


def main():
    with XServer(wm="openbox"), Copies(sys.argv[1], "pellow-peers-") as copies:
        port = free_port()
        process, main_window = start_shown(copies, "Pellow Server",
                                           {"SD.dat": server_settings(port)})
        if not check(main_window is not None, "the program starts as a server"):
            return 1
        busy = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        busy.bind(("127.0.0.1", 0))
        quiet = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        quiet.bind(("127.0.0.1", 0))
        for i in range(5):
            busy.sendto(b"busy %d" % i, ("127.0.0.1", port))
        quiet.sendto(b"quiet", ("127.0.0.1", port))
        time.sleep(1)  # a tick reads one datagram: 50 ms a tick

        log = open_by_keys(main_window, "Pellow Log", "alt+l", process=process)
        if not check(log is not None, "Alt+L opens the log"):
            return 1
        focus(log)
        keys("ctrl+p")
        peers = wait_for_window("Pellow Peers", process)
        if not check(peers is not None, "Ctrl+P in the log opens the Peers window"):
            return 1
        time.sleep(0.6)  # a refresh
        focus(peers)
        keys("ctrl+s")
        data = save_through_dialog("Save Peers", os.path.join(copies.folder(), "peers.csv"),
                                   process) or b""
        lines = data.split(b"\r\n")
        check(lines[:1] == [b"peer,in_datagrams,in_bytes,out_datagrams,out_bytes,too_long,"
                            b"first_seen,last_seen,rate_now_pps,mean_rate_pps,mean_gap_ms,"
                            b"gap_jitter_ms"], f"the CSV's header: {lines[:1]!r}")
        busy_name = b"127.0.0.1:%d" % busy.getsockname()[1]
        quiet_name = b"127.0.0.1:%d" % quiet.getsockname()[1]
        check(len(lines) == 4 and lines[1].startswith(busy_name + b",5,30,0,0,0,") and
              lines[2].startswith(quiet_name + b",1,5,0,0,0,"),
              f"a line a peer, the busiest first: {lines!r}")

        # Enter on the busiest peer filters the log to it: the log then saves its rows only.
        focus(peers)
        keys("Home", "Return")
        time.sleep(0.5)
        focus(log)
        keys("ctrl+s")
        data = save_through_dialog("Save Log", os.path.join(copies.folder(), "busy.csv"),
                                   process) or b""
        rows = [line for line in data.split(b"\r\n")[1:] if line]
        check(len(rows) == 5 and all(b"," + busy_name + b"," in row for row in rows),
              f"Enter filtered the log to the peer: {rows!r}")
        focus(peers)
        keys("Escape")
        check(wait_until_gone("Pellow Peers", process), "Esc closes the Peers window")

        focus(log)
        keys("ctrl+r")
        rates = wait_for_window("Pellow Rates", process)
        if check(rates is not None, "Ctrl+R in the log opens the rate graph"):
            time.sleep(1)  # the plot's part loads as it first shows
            focus(rates)
            keys("ctrl+s")
            png = save_through_dialog("Save Rates as PNG",
                                      os.path.join(copies.folder(), "rates.png"), process) or b""
            check(png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 1000,
                  f"the view drew the plot into a PNG file ({len(png)} bytes)")

        exit_confirm(main_window)
        check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
        placement = read(os.path.join(copies.folder(), "KDZui.dat")) or b""
        keys_written = [line.split(b"\t")[0] for line in placement.split(b"\r\n") if line]
        check(all(k in keys_written for k in (b"PEERSL", b"PEERST", b"RATESW", b"RATESH")),
              f"both windows' places are in KDZui.dat: {keys_written!r}")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
