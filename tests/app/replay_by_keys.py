#!/usr/bin/env python3
"""The replay window of the real program on a virtual X server of the script's own with openbox,
driven by keystrokes: Alt+P opens "Pellow Packets", Alt+P R (Packets > Replay...) opens "Pellow
Replay" with the keyboard in its File box; the capture this script wrote is typed there, the To,
Source port, Destination port and Loop boxes are reached by their Alt keys, and Enter replays only
the datagrams from and to those ports, the given number of times, in order, to a peer of the
script's. With Loop 0 it goes on until Alt+T stops it; Esc closes the window, and the program's
end keeps its place (RP) in KDZui.dat. Every wait is bounded; the program is ended at the end.

Usage: replay_by_keys.py <path of the program file>
"""

import os
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, exit_confirm, focus, free_port,  # noqa: E402
                            keys, open_by_keys, read, receive_all, server_settings, start_shown,
                            type_text, udp_socket, wait_for_exit, wait_for_window,
                            wait_until_gone)

check = Checks()


def capture(path):
    """A raw-IP capture of twelve datagrams 5 ms apart: payload i from port 1000 + i % 2 to
    2000 + i % 3."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
        for i in range(12):
            payload = b"%d" % i
            udp = struct.pack("!HHHH", 1000 + i % 2, 2000 + i % 3, 8 + len(payload), 0) + payload
            ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 1, 0, 64, 17, 0,
                             bytes([10, 0, 0, 1]), bytes([10, 0, 0, 2])) + udp
            f.write(struct.pack("<IIII", 1_700_000_000, i * 5000, len(ip), len(ip)) + ip)


def received(peer, seconds):
    got = []
    receive_all([peer], seconds, lambda s, payload, sender: got.append(payload))
    return got


def main(folder):
    path = os.path.join(folder, "ports.pcap")
    capture(path)
    peer = udp_socket()
    port = peer.getsockname()[1]
    with XServer(wm="openbox"), Copies(sys.argv[1], "pellow-replay-") as copies:
        process, main_window = start_shown(copies, "Pellow Server",
                                           {"SD.dat": server_settings(free_port(), 100)})
        if not check(main_window is not None, "the program starts"):
            return 1
        packets = open_by_keys(main_window, "Pellow Packets", "alt+p", process=process)
        if not check(packets is not None, "Alt+P opens the packets window"):
            return 1
        focus(packets)
        keys("alt+p")
        time.sleep(0.3)  # the menu opens before its item's key
        keys("r")
        window = wait_for_window("Pellow Replay", process)
        if not check(window is not None, "Packets > Replay... opens the replay window"):
            return 1
        focus(window)
        type_text(path)  # the keyboard is in the File box
        keys("alt+o")
        type_text(f"127.0.0.1:{port}")
        keys("alt+u")
        type_text("1001")
        keys("alt+d")
        type_text("2002")
        keys("alt+l")
        type_text("2")
        keys("Return")
        got = received(peer, 3.0)
        check(got == [b"5", b"11", b"5", b"11"],
              f"Enter replays those from port 1001 to 2002, twice, in order: {got}")

        # Loop 0: until stopped; Alt+T stops it and nothing more comes.
        keys("alt+l", "ctrl+a")
        type_text("0")
        keys("alt+s")
        first = received(peer, 1.0)
        check(len(first) > 4 and set(first) == {b"5", b"11"},
              f"Loop 0 goes on past two loops: {len(first)} came")
        keys("alt+t")
        received(peer, 0.5)  # those on their way as it stopped
        check(received(peer, 1.0) == [], "Alt+T stops it")

        keys("Escape")
        check(wait_until_gone("Pellow Replay", process), "Esc closes the replay window")
        check(wait_for_window("Pellow Packets", process) is not None,
              "the packets window stays open")
        exit_confirm(main_window)
        check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
        ui = read(os.path.join(copies.folder(), "KDZui.dat")) or b""
        check(all(key in ui for key in (b"RPH\t", b"RPW\t", b"RPT\t", b"RPL\t")),
              f"the replay window's place is kept: {ui!r}")
    peer.close()
    return check.verdict()


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="pellow-replay-keys-") as scratch:
        sys.exit(main(scratch))
