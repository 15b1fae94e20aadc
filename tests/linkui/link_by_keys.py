#!/usr/bin/env python3
"""The link test and the echo role of the real program on virtual X servers of the script's own
(each part its own server), driven by keystrokes as an operator gives them: Alt+K then T opens
"Pellow Link Test" from the main window with the keyboard on Start, the boxes' access keys (Alt+P,
Alt+Z, Alt+N, Alt+I) with Ctrl+A and typing fill its boxes, Alt+S starts, Ctrl+C
copies the results, Alt+V saves them through the file box, Esc closes the window; Alt+K then E
switches the echo role. The peers are a plain echo server of the script's and a second copy of
the program in echo role; the results are read from the saved JSON and the clipboard, the
settings from EX.dat and KDZui.dat. Space starts a test when the window opens, opens again and
when a test has ended: the keyboard is on Start each time. Every wait is bounded; the copies are
ended at the end.

Usage: link_by_keys.py [--wm openbox|none] <path of the program file>
"""

import json
import os
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from answering_peer import AnsweringPeer  # noqa: E402
from pellow_session import (Checks, Copies, XServer, exit_confirm, focus, free_port,  # noqa: E402
                            keys, read, type_text, wait_for_exit, wait_for_window,
                            wait_until_gone)

check = Checks()


class EchoServer(AnsweringPeer):
    """A plain echo server on 127.0.0.1: every datagram straight back to its sender, counted
    with its size."""

    def __init__(self):
        self.heard = 0
        self.sizes = set()
        super().__init__()

    def answer(self, payload, sender):
        self.heard += 1
        self.sizes.add(len(payload))
        return [payload]


def client_sd(port):
    return b"UDPENABLED\r\nEXTIP\t127.0.0.1\r\nPORT\t %d \r\nTXINTERVAL\t 100 \r\n" % port


def server_sd(port):
    return b"UDPENABLED\r\nUDPSERVER\r\nPORT\t %d \r\nTXINTERVAL\t 100 \r\n" % port


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


def open_link_test(main_window, process):
    focus(main_window)
    keys("alt+k")
    time.sleep(0.3)  # the menu opens before its item's key
    keys("t")
    window = wait_for_window("Pellow Link Test", process)
    check(window is not None, "Alt+K then T opens the link test window")
    return window


# The access keys of the four boxes, in their order.
BOX_KEYS = ("alt+p", "alt+z", "alt+n", "alt+i")


def fill_boxes(window, *values):
    """The four boxes, each reached by its access key."""
    focus(window)
    for key, value in zip(BOX_KEYS, values):
        keys(key)
        keys("ctrl+a")
        type_text(value)


def save_results(window, process, path):
    """Alt+V, the path typed into the file box, Enter; the JSON read back, or None."""
    focus(window)
    keys("alt+v")
    box = wait_for_window("Save Link Test Results", process)
    if not check(box is not None, "Alt+V opens the save box"):
        return None
    focus(box)
    keys("ctrl+a")
    type_text(path)
    keys("Return")
    if not check(wait_until(lambda: os.path.exists(path), 10), "the results are saved"):
        return None
    time.sleep(0.2)
    with open(path) as f:
        return json.load(f)


def clipboard():
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, timeout=10)
    return result.stdout


def test_against_an_echo_server(program, wm):
    echo = EchoServer()
    try:
        with XServer(wm=wm), Copies(program, "pellow-link-") as copies:
            process = copies.start(files={"SD.dat": client_sd(echo.port)})
            main_window = wait_for_window("Pellow Client", process)
            if not check(main_window is not None, "the client starts"):
                return
            window = open_link_test(main_window, process)
            if window is None:
                return
            fill_boxes(window, "2000", "100", "4000", "500")
            keys("alt+s")
            check(wait_until(lambda: echo.heard >= 4000, 20), f"4000 probes arrive: {echo.heard}")
            time.sleep(1.5)  # the last echoes and one timeout
            check(echo.heard == 4000, f"no more than the count: {echo.heard}")

            focus(window)
            keys("ctrl+c")
            copied = clipboard()
            check(copied.startswith("Link test ") and ": finished," in copied,
                  f"Ctrl+C copies the results: {copied[:60]!r}")
            check("4000 sent, 4000 received, 0 lost (0.00 %)" in copied,
                  f"every probe came back: {copied!r}")

            results = save_results(window, process, os.path.join(copies.folder(), "run.json"))
            if results is not None:
                check(results["sent"] == 4000 and results["lost"] == 0,
                      f"the JSON's counts: {results['sent']} sent, {results['lost']} lost")
                check(results["settings"]["size"] == 100, "the JSON's settings")
                check(len(results["series"]) > 0 and results["rtt_ms"] is not None,
                      "the JSON holds round trips and the plot's points")

            focus(window)
            keys("Escape")
            check(wait_until_gone("Pellow Link Test", process), "Esc closes the window")
            exit_confirm(main_window)
            check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
            ex = read(os.path.join(copies.folder(), "EX.dat"))
            check(ex == b"LTRATE\t 2000 \r\nLTSIZE\t 100 \r\nLTCOUNT\t 4000 \r\nLTTIMEOUT\t 500 \r\n",
                  f"EX.dat keeps the probe settings started: {ex!r}")
            ui = read(os.path.join(copies.folder(), "KDZui.dat")) or b""
            check(all(b"\r\n%s\t" % key in ui for key in (b"LTH", b"LTW", b"LTT", b"LTL")),
                  f"KDZui.dat keeps the window's place once shown: {ui!r}")
    finally:
        echo.close()


def test_keyboard_on_start(program, wm):
    """Space presses the focused button: a test starts on it when the window opens, after a test
    has ended and when the window opens again. The boxes' access keys reach them in any order."""
    echo = EchoServer()
    try:
        with XServer(wm=wm), Copies(program, "pellow-link-keys-") as copies:
            ex = b"LTRATE\t 2000 \r\nLTSIZE\t 48 \r\nLTCOUNT\t 100 \r\nLTTIMEOUT\t 200 \r\n"
            process = copies.start(files={"SD.dat": client_sd(echo.port), "EX.dat": ex})
            main_window = wait_for_window("Pellow Client", process)
            if not check(main_window is not None, "the client starts"):
                return
            window = open_link_test(main_window, process)
            if window is None:
                return
            focus(window)
            keys("space")
            check(wait_until(lambda: echo.heard >= 100, 10),
                  f"Space on the opened window starts a test: {echo.heard} probes")
            time.sleep(1.0)  # the test ends: its timeout after the last probe
            keys("space")
            check(wait_until(lambda: echo.heard >= 200, 10),
                  f"Space after a test starts the next one: {echo.heard} probes")
            time.sleep(1.0)
            keys("Escape")
            check(wait_until_gone("Pellow Link Test", process), "Esc closes the window")
            window = open_link_test(main_window, process)
            if window is None:
                return
            focus(window)
            keys("space")
            check(wait_until(lambda: echo.heard >= 300, 10),
                  f"Space on the window opened again starts a test: {echo.heard} probes")
            time.sleep(1.0)

            # Out of order, each box by its key; Enter in a box starts.
            focus(window)
            for key, value in (("alt+i", "300"), ("alt+n", "50"), ("alt+z", "72"),
                               ("alt+p", "1000")):
                keys(key)
                keys("ctrl+a")
                type_text(value)
            keys("Return")
            check(wait_until(lambda: echo.heard >= 350, 10) and echo.sizes == {48, 72},
                  f"the boxes took what was typed into them: {echo.heard} probes of "
                  f"{sorted(echo.sizes)} bytes")
            time.sleep(1.0)
            check(echo.heard == 350, f"the count typed holds: {echo.heard} probes")
            exit_confirm(main_window)
            check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
            ex = read(os.path.join(copies.folder(), "EX.dat"))
            check(ex == b"LTRATE\t 1000 \r\nLTSIZE\t 72 \r\nLTCOUNT\t 50 \r\nLTTIMEOUT\t 300 \r\n",
                  f"each box kept what its access key led to: {ex!r}")
    finally:
        echo.close()


def test_against_a_copy_in_echo_role(program, wm):
    port = free_port()
    with XServer(wm=wm), Copies(program, "pellow-link-echo-") as copies:
        echoing = copies.start("echo", files={"SD.dat": server_sd(port), "EX.dat": b"CAPTUREALL\r\n"})
        echo_window = wait_for_window("Pellow Server", echoing)
        if not check(echo_window is not None, "the echo copy starts"):
            return
        focus(echo_window)
        keys("alt+k")
        time.sleep(0.3)
        keys("e")
        ex_path = os.path.join(copies.folder("echo"), "EX.dat")
        check(wait_until(lambda: read(ex_path) == b"CAPTUREALL\r\nECHO\r\n", 10),
              f"Alt+K then E turns the echo role on in EX.dat: {read(ex_path)!r}")
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as peer:
            peer.bind(("127.0.0.1", 0))
            peer.settimeout(5)
            peer.sendto(b"ping \xff\x00", ("127.0.0.1", port))
            try:
                back = peer.recvfrom(4096)[0]
            except socket.timeout:
                back = None
            check(back == b"ping \xff\x00", f"the echo role sends it back unchanged: {back!r}")

        tester = copies.start("tester", files={"SD.dat": client_sd(port)})
        main_window = wait_for_window("Pellow Client", tester)
        if not check(main_window is not None, "the testing copy starts"):
            return
        window = open_link_test(main_window, tester)
        if window is None:
            return
        fill_boxes(window, "5000", "64", "10000", "1000")
        keys("alt+s")
        time.sleep(4)  # two seconds of probes, the last echoes, one timeout
        results = save_results(window, tester, os.path.join(copies.folder(), "echo.json"))
        if results is not None:
            check(results["state"] == "finished", f"the test finished: {results['state']}")
            check(results["sent"] == 10000 and results["received"] == 10000 and
                  results["lost"] == 0,
                  f"every probe came back from the echo copy: {results['sent']} sent, "
                  f"{results['received']} received, {results['lost']} lost")


def main():
    args = sys.argv[1:]
    wm = "openbox"
    if args[:1] == ["--wm"]:
        wm = None if args[1] == "none" else args[1]
        args = args[2:]
    program = args[0]
    test_against_an_echo_server(program, wm)
    test_keyboard_on_start(program, wm)
    test_against_a_copy_in_echo_role(program, wm)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
