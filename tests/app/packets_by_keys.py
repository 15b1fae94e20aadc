#!/usr/bin/env python3
"""The packets window of the real program on a virtual X server of the script's own with openbox,
driven by keystrokes: Alt+P opens "Pellow Packets" from the main window, Enter in the table sends
the selected packet once to a peer of the script's, Ctrl+R sends it at its own repeat until its
count, Ctrl+N opens the packet editor and Alt+F then S saves, Esc closes the window and writes
PK.dat, which ending the program leaves as it is. Every wait is bounded; the program is ended at
the end.

Usage: packets_by_keys.py <path of the program file>
"""

import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, exit_confirm, focus, free_port,  # noqa: E402
                            keys, open_by_keys, read, receive_all, server_settings, start_shown,
                            type_text, udp_socket, wait_for_bytes, wait_for_exit, wait_until_gone)

check = Checks()


def received(peer, seconds):
    got = []
    receive_all([peer], seconds, lambda s, payload, sender: got.append(payload))
    return got


def main():
    peer = udp_socket()
    port = peer.getsockname()[1]
    start_bytes = (b"NAME\tPing\r\nTO\t127.0.0.1:" + str(port).encode() +
                   b"\r\nDATA\tping {seq}\r\nMACROS\r\nREPEAT\t 50 \r\nCOUNT\t 5 \r\n")
    with XServer(wm="openbox"), Copies(sys.argv[1], "pellow-packets-") as copies:
        # A server of its own: the packets go from its socket.
        process, main_window = start_shown(
            copies, "Pellow Server",
            {"PK.dat": start_bytes, "SD.dat": server_settings(free_port(), 100)})
        pk_path = os.path.join(copies.folder(), "PK.dat")
        if not check(main_window is not None, "the program starts"):
            return 1
        window = open_by_keys(main_window, "Pellow Packets", "alt+p", process=process)
        if not check(window is not None, "Alt+P opens the packets window"):
            return 1

        focus(window)
        keys("Return")
        check(received(peer, 2.0) == [b"ping 1"], "Enter in the table sends the packet once")

        keys("ctrl+r")
        got = received(peer, 3.0)
        check(got == [b"ping %d" % n for n in range(1, 6)],
              f"Ctrl+R sends it at its repeat until its count, {{seq}} from 1: {got}")

        editor = open_by_keys(window, "Pellow Packet", "ctrl+n", process=process)
        if check(editor is not None, "Ctrl+N opens the packet editor"):
            focus(editor)
            type_text("Second")  # the focus is in the Name box
            keys("alt+f", "s")
            check(wait_until_gone("Pellow Packet", process), "Save closes the packet editor")
        check(read(pk_path) == start_bytes, "nothing is written while the window is open")
        focus(window)
        keys("Escape")
        check(wait_until_gone("Pellow Packets", process), "Esc closes the packets window")
        expected = start_bytes + b"NAME\tSecond\r\n"
        check(wait_for_bytes(pk_path, expected), f"closing writes PK.dat: {read(pk_path)!r}")

        os.remove(pk_path)
        exit_confirm(main_window)
        check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
        check(read(pk_path) is None, "the program's end writes no PK.dat without a change")
    peer.close()
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
