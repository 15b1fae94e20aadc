#!/usr/bin/env python3
"""A desktop check's program never waits on the session bus of the environment it was started
from: with a bus that takes connections and answers nothing (as a session's bus that is slow to
answer looks), the program started on the check's own X server shows its window, and the bus is
never asked. Qt's accessibility bridge would otherwise wait on it for the bus's 25 s call timeout
before the first window shows. Every wait is bounded.

Usage: silent_session_bus_check.py <path of the program file>
"""

import os
import socket
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pellow_session import Checks, Copies, XServer, wait_for_window  # noqa: E402

check = Checks()


def main():
    folder = tempfile.mkdtemp(prefix="pellow-silent-bus-")
    path = os.path.join(folder, "bus")
    bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bus.bind(path)
    bus.listen(8)
    taken = []

    def take():
        while True:
            try:
                connection, _ = bus.accept()
            except OSError:
                return  # closed at the end
            taken.append(connection)  # held open, never answered

    threading.Thread(target=take, daemon=True).start()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + path
    try:
        with XServer(), Copies(sys.argv[1], "pellow-bus-") as copies:
            process = copies.start()
            check(wait_for_window("Pellow", process) is not None,
                  "the window shows while the environment's bus answers nothing")
        check(not taken, "the program never connects to the environment's bus")
    finally:
        bus.close()
        for connection in taken:
            connection.close()
        os.unlink(path)
        os.rmdir(folder)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
