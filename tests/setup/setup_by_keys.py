#!/usr/bin/env python3
"""The system setup editor of the real program on a virtual X server of the script's own,
driven by keystrokes as an operator gives them: Alt+S opens the editor, Tab moves through the
fields, Space ticks a box, typing fills a box, Alt+F then S saves. A client that sends automatic
lines to this script is turned into a server on another port: the script checks the saved SD.dat
bytes, that the automatic lines kept coming while the editor was open, that the editor is gone
and the title changed, and that the restarted server answers a datagram sent to its new port.
Every wait is bounded; the program is ended at the end.

Usage: setup_by_keys.py <path of the program file>
"""

import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, close_box, focus, free_port,  # noqa: E402
                            keys, open_by_keys, read, receive_all, type_text, udp_socket,
                            wait_for_window, wait_until_gone, windows_named)

check = Checks()


def auto_lines(sock, seconds):
    """The automatic lines that arrive on sock within the time, with their senders."""
    got = []
    receive_all([sock], seconds,
                lambda s, data, sender: got.append((data, sender)) if data.startswith(b"UDP:") else None)
    return got


def main():
    new_port = free_port()
    # old_peer: the client's peer before the change; asker: sends to the new server and hears
    # its answers.
    with udp_socket() as old_peer, udp_socket() as asker, \
            XServer(), Copies(sys.argv[1], "pellow-setup-") as copies:
        process = copies.start(files={"SD.dat": b"UDPENABLED\r\nEXTIP\t127.0.0.1\r\nPORT\t %d \r\n"
                                      b"TXINTERVAL\t 50 \r\nTXAUTOMSG\r\n"
                                      % old_peer.getsockname()[1]})
        sd_path = os.path.join(copies.folder(), "SD.dat")

        main_window = wait_for_window("Pellow Client", process)
        if not check(main_window is not None, "the program starts as a client"):
            return 1
        check(auto_lines(old_peer, 1.0), "the client sends its automatic lines")

        editor = open_by_keys(main_window, "Editing System Setup", "alt+s", process=process)
        if not check(editor is not None, "Alt+S opens the system setup editor"):
            return 1
        focus(editor)
        # The focus starts on "UDP Enabled": on to "UDP Server" and tick it, then My IP, Other IP
        # (left as it is), Port, Auto Interval.
        keys("Tab", "space", "Tab")
        type_text("10.20.30.40")
        keys("Tab", "Tab")
        type_text(str(new_port))
        keys("Tab")
        type_text("40")
        while_open = auto_lines(old_peer, 1.0)
        check(while_open, "the automatic lines keep coming while the editor is open")
        check((read(sd_path) or b"").startswith(b"UDPENABLED\r\nEXTIP"),
              "nothing is saved before Save")
        keys("alt+f", "s")

        check(wait_for_window("Pellow Server", process) is not None,
              "after Save the main window is titled Pellow Server")
        check(wait_until_gone("Editing System Setup", process), "Save closes the editor")
        expected = (b"UDPENABLED\r\nUDPSERVER\r\nMYIP\t10.20.30.40\r\nEXTIP\t127.0.0.1\r\n"
                    b"PORT\t %d \r\nTXINTERVAL\t 40 \r\nTXAUTOMSG\r\n" % new_port)
        saved = read(sd_path)
        check(saved == expected, f"SD.dat holds the new settings: {saved!r}")

        # The restarted server answers whoever sent to it last, from its new port.
        answered = []
        for _ in range(20):
            asker.sendto(b"hello server", ("127.0.0.1", new_port))
            answered = auto_lines(asker, 0.5)
            if answered:
                break
        check(answered and all(sender[1] == new_port for _, sender in answered),
              f"the server on port {new_port} answers a datagram with its automatic lines")

        # Leaving without changes asks nothing: Esc, and the close box.
        for leave in ("Escape", "close box"):
            editor = open_by_keys(main_window, "Editing System Setup", "alt+s", process=process)
            if not check(editor is not None, "Alt+S opens the editor again"):
                return 1
            focus(editor)
            if leave == "Escape":
                keys("Escape")
            else:
                close_box(editor)
            check(wait_until_gone("Editing System Setup", process),
                  f"{leave} closes the unchanged editor")
            check(not windows_named("Confirm Abandon", process),
                  f"{leave} on the unchanged editor asks nothing")

        # Quit with a change asks; No (Esc on the question) keeps the editor, Yes (Enter, the
        # default) drops the change.
        editor = open_by_keys(main_window, "Editing System Setup", "alt+s", process=process)
        if not check(editor is not None, "Alt+S opens the editor a third time"):
            return 1
        focus(editor)
        keys("Tab", "Tab", "Tab", "Tab")
        type_text("1")
        keys("alt+f", "q")
        question = wait_for_window("Confirm Abandon", process)
        if check(question is not None, "Quit with a change asks first"):
            focus(question)
            keys("Escape")
            check(wait_until_gone("Confirm Abandon", process), "Esc answers the question")
            check(windows_named("Editing System Setup", process), "No keeps the editor open")
        focus(editor)
        close_box(editor)
        question = wait_for_window("Confirm Abandon", process)
        if check(question is not None, "the close box with a change asks too"):
            focus(question)
            keys("Return")
            check(wait_until_gone("Editing System Setup", process), "Yes closes the editor")
        saved = read(sd_path)
        check(saved == expected, f"a dropped change leaves SD.dat as it was: {saved!r}")
        check(windows_named("Pellow Server", process), "a dropped change restarts nothing")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
