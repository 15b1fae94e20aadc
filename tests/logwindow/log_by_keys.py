#!/usr/bin/env python3
"""The traffic log window of the real program on a virtual X server of the script's own, framed
by openbox, driven by keystrokes as an operator gives them: Alt+L opens "Pellow Log" from the
main window, which stays usable beside it (Alt+S opens the setup editor while the log shows, Esc
closes the editor and leaves the log); Ctrl+F and typing filter the rows; Ctrl+S asks for a file
in the file dialog, where a typed name ending in .csv saves the rows shown as CSV; Alt+C then A
switches capture all on and EX.dat says so; Esc and the close box close the log; the exit writes
the log's place after the other lines of KDZui.dat. Esc in an open menu closes it and leaves
the menu bar, so the keys after it go to the window. Every wait is bounded; the program is ended at
the end.

Usage: log_by_keys.py <path of the program file>
"""

import os
import socket
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, close_box, exit_confirm,  # noqa: E402
                            focus, free_port, keys, open_by_keys, read, server_settings,
                            start_shown, type_text, wait_for_bytes, wait_for_exit, wait_for_file,
                            wait_for_window, wait_until_gone, windows_named)

check = Checks()


def main():
    with XServer(wm="openbox"), Copies(sys.argv[1], "pellow-log-") as copies:
        port = free_port()
        process, main_window = start_shown(copies, "Pellow Server",
                                           {"SD.dat": server_settings(port)})
        if not check(main_window is not None, "the program starts as a server"):
            return 1
        peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        peer.bind(("127.0.0.1", 0))
        for i in range(20):
            peer.sendto(b"hello %d" % i, ("127.0.0.1", port))

        log = open_by_keys(main_window, "Pellow Log", "alt+l", process=process)
        if not check(log is not None, "Alt+L on the main window opens the log"):
            return 1

        # The main window takes keys beside the log: its Setup entry opens the editor.
        editor = open_by_keys(main_window, "Editing System Setup", "alt+s", process=process)
        if check(editor is not None, "the main window stays usable while the log shows"):
            focus(editor)
            keys("Escape")
            check(wait_until_gone("Editing System Setup", process), "Esc closes the editor")
            check(bool(windows_named("Pellow Log", process)), "the log stays open meanwhile")

        # Find, then save the rows found as CSV through the file dialog.
        focus(log)
        keys("ctrl+f")
        type_text("hello 1")  # hello 1 and hello 10 to hello 19
        time.sleep(0.5)
        keys("ctrl+s")
        dialog = wait_for_window("Save Log", process)
        if check(dialog is not None, "Ctrl+S asks for a file"):
            focus(dialog)
            saved = os.path.join(copies.folder(), "found.csv")
            keys("ctrl+a")
            type_text(saved)
            keys("Return")
            check(wait_until_gone("Save Log", process), "Enter in the dialog saves")
            data = wait_for_file(saved)
            lines = data.split(b"\r\n") if data else []
            check(lines[:1] == [b"time,direction,peer,length,status,data_hex"],
                  f"the file starts with the CSV header: {lines[:1]!r}")
            check(len(lines) == 1 + 11 + 1 and lines[-1] == b"",
                  f"it holds the eleven rows found: {len(lines) - 2} rows")
            check(all(b",in,127.0.0.1:%d," % peer.getsockname()[1] in line
                      for line in lines[1:-1]), "every row is in, from the peer")

        # Esc in an open menu closes it and leaves the bar: the arrow keys and Enter that follow
        # go to the window's controls, not down the Edit menu to Clear.
        focus(log)
        keys("alt+e")
        time.sleep(0.3)
        keys("Escape")
        time.sleep(0.3)
        keys("Down", "Down", "Down", "Return")
        time.sleep(0.5)
        keys("ctrl+s")
        dialog = wait_for_window("Save Log", process)
        if check(dialog is not None, "Ctrl+S asks for a file after the menu was left"):
            focus(dialog)
            saved = os.path.join(copies.folder(), "after-menu.csv")
            keys("ctrl+a")
            type_text(saved)
            keys("Return")
            check(wait_until_gone("Save Log", process), "Enter in the dialog saves")
            data = wait_for_file(saved)
            lines = data.split(b"\r\n") if data else []
            check(len(lines) == 1 + 11 + 1,
                  f"Esc left the menu bar: the rows are all there ({len(lines) - 2} rows)")

        # Capture all, remembered in EX.dat.
        focus(log)
        keys("alt+c")
        time.sleep(0.3)  # the menu opens before its item's key
        keys("a")
        check(wait_for_bytes(os.path.join(copies.folder(), "EX.dat"), b"CAPTUREALL\r\n"),
              "Capture > Capture All is remembered in EX.dat")

        focus(log)
        keys("Escape")
        check(wait_until_gone("Pellow Log", process), "Esc closes the log")
        log = open_by_keys(main_window, "Pellow Log", "alt+l", process=process)
        if check(log is not None, "Alt+L opens it again"):
            close_box(log)
            check(wait_until_gone("Pellow Log", process), "the close box closes the log")

        exit_confirm(main_window)
        check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
        placement = read(os.path.join(copies.folder(), "KDZui.dat")) or b""
        keys_written = [line.split(b"\t")[0] for line in placement.split(b"\r\n") if line]
        check(keys_written[-4:] == [b"LOGH", b"LOGW", b"LOGT", b"LOGL"],
              f"the log's place is the last four lines of KDZui.dat: {keys_written!r}")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
