#!/usr/bin/env python3
"""The network setup of the real program on a virtual X server of the script's own, driven by
keystrokes as an operator gives them. A server started with IPV6 in EX.dat answers an IPv6 and an
IPv4 peer through its one dual-stack socket; Alt+N opens "Pellow Network", where a multicast
group on the loopback interface is typed and saved: the script checks EX.dat's bytes, that the
running server is left as it was, and that after the next UDP start (a Save of the system setup)
the server hears a datagram sent to the group and answers its sender. Every wait is bounded; the
program is ended at the end.

Usage: network_by_keys.py <path of the program file>
"""

import os
import socket
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, focus, free_port, keys,  # noqa: E402
                            open_by_keys, read, receive_all, server_settings, start_shown,
                            type_text, udp_socket, wait_for_window, wait_until_gone,
                            windows_named)

check = Checks()
GROUP = "239.1.2.3"


def auto_lines(sock, seconds):
    """The automatic lines that arrive on sock within the time."""
    got = []
    receive_all([sock], seconds,
                lambda s, data, sender: got.append(data) if data.startswith(b"UDP:") else None)
    return got


def answered(sock, to):
    """Whether the program answers with its automatic lines once sock has spoken to it last."""
    for _ in range(20):
        sock.sendto(b"hello", to)
        if auto_lines(sock, 0.5):
            return True
    return False


def socket_on(family, address):
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.bind((address, 0))
    s.setblocking(False)
    return s


def main():
    port = free_port()
    with udp_socket() as four, socket_on(socket.AF_INET6, "::1") as six, \
            socket_on(socket.AF_INET, "127.0.0.1") as member, \
            XServer(), Copies(sys.argv[1], "pellow-network-") as copies:
        process, main_window = start_shown(
            copies, "Pellow Server",
            {"SD.dat": server_settings(port, more=[b"TXAUTOMSG"]), "EX.dat": b"IPV6\r\n"})
        ex_path = os.path.join(copies.folder(), "EX.dat")
        if not check(main_window is not None, "the program starts as a server"):
            return 1
        check(answered(six, ("::1", port)), "the dual-stack server answers an IPv6 peer")
        check(answered(four, ("127.0.0.1", port)), "and an IPv4 peer on the same port")

        editor = open_by_keys(main_window, "Pellow Network", "alt+n", process=process)
        if not check(editor is not None, "Alt+N opens Pellow Network"):
            return 1
        focus(editor)
        # The focus starts on Broadcast: on to the group and its interface.
        keys("Tab")
        type_text(GROUP)
        keys("Tab")
        type_text("lo")
        keys("alt+f", "s")
        check(wait_until_gone("Pellow Network", process), "Save closes Pellow Network")
        saved = read(ex_path)
        check(saved == b"MCASTGROUP\t239.1.2.3\r\nMCASTIF\tlo\r\nIPV6\r\n",
              f"EX.dat holds the new settings: {saved!r}")
        check(windows_named("Pellow Server", process), "the server runs on meanwhile")

        # The next UDP start takes them: a Save of the system setup with a change.
        setup = open_by_keys(main_window, "Editing System Setup", "alt+s", process=process)
        if not check(setup is not None, "Alt+S opens the system setup"):
            return 1
        focus(setup)
        keys("Tab", "Tab", "Tab", "Tab", "Tab")  # on to Auto Interval
        type_text("40")
        keys("alt+f", "s")
        check(wait_until_gone("Editing System Setup", process), "Save closes the system setup")
        check(wait_for_window("Pellow Server", process) is not None, "the server starts again")

        member.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF,
                          socket.inet_aton("127.0.0.1"))
        check(answered(member, (GROUP, port)),
              "the restarted server hears the group on the loopback interface and answers")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
