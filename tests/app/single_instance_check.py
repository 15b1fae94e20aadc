#!/usr/bin/env python3
"""The single-instance guard between real running copies on a virtual X server of the script's
own: a copy started beside one whose window is titled exactly "Pellow" ends at once,
shows no window and writes no file; beside a copy titled "Pellow Server" it starts normally.
Exit > Confirm, chosen from the keyboard, ends a copy.
Every wait is bounded; the copies are ended at the end.

Usage: single_instance_check.py <path of the program file>
"""

import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, crlf_lines, exit_confirm,  # noqa: E402
                            free_port, wait_for_exit, wait_for_window, windows_named)
from pellow_session import listing as folder_listing  # noqa: E402

check = Checks()


def main():
    with XServer(), Copies(sys.argv[1], "pellow-guard-") as copies:
        # A first copy with UDP disabled keeps the title "Pellow".
        first = copies.start("first")
        check(wait_for_window("Pellow", first), "the first copy shows its window titled Pellow")

        second = copies.start("second")
        code = wait_for_exit(second)
        check(code == 0, f"the second copy ends at once by itself (exit code {code})")
        check(len(windows_named("Pellow")) == 1 and not windows_named("Pellow", second),
              "only the first copy's window is shown")
        listing = folder_listing(copies.folder("second"))
        check(listing == ["pellow"], f"the second copy wrote no file: {listing}")
        check(first.poll() is None, "the first copy keeps running")

        # Exit > Confirm from the keyboard ends the first copy.
        for window in windows_named("Pellow", first)[:1]:
            exit_confirm(window)
        code = wait_for_exit(first)
        check(code == 0, f"Exit > Confirm ends the program (exit code {code})")

        # A running server is titled "Pellow Server" and is not taken for a copy.
        port = free_port()
        server = copies.start("server", {"SD.dat": crlf_lines([b"UDPENABLED", b"UDPSERVER",
                                                               b"PORT\t %d " % port])})
        check(wait_for_window("Pellow Server", server),
              "the server copy shows its window titled Pellow Server")
        third = copies.start("third")
        check(wait_for_window("Pellow", third),
              "a copy beside the server starts and shows its window")
        check(third.poll() is None, "the copy beside the server keeps running")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
