#!/usr/bin/env python3
"""Two running copies of the program, a server and a client, each started from its own folder
with its own SD.dat, exchange their automatic lines through this script, which stands between
them as an outside peer on 127.0.0.1. It checks the exact bytes of every line and that each copy
answers whoever spoke to it last. Every wait is bounded; the copies are ended at the end.

Usage: exchange_peer.py <path of the program file>
"""

import datetime
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, crlf_lines, free_port, receive_all,  # noqa: E402
                            udp_socket)
from pellow_session import listing as folder_listing  # noqa: E402

INTERVAL_MS = 50
LINE = re.compile(rb"^UDP:(\d\d):(\d\d):(\d\d) (\d\d)/(\d\d)/(\d{4}) ([ \d]{4}\d\.\d\d)$")
check = Checks()


def check_line(payload, who):
    """The automatic line: time, date, and the seconds since midnight that match the time."""
    m = LINE.match(payload)
    check(m is not None and len(payload) == 32, f"{who} line has the automatic form: {payload!r}")
    if m is None:
        return
    hh, mm, ss, month, day, year = (int(g) for g in m.groups()[:6])
    seconds = float(m.group(7))
    whole = hh * 3600 + mm * 60 + ss
    check(whole <= seconds < whole + 1, f"{who} seconds since midnight match the time: {payload!r}")
    today = datetime.date.today()
    near = {today, today - datetime.timedelta(days=1), today + datetime.timedelta(days=1)}
    check(datetime.date(year, month, day) in near, f"{who} line carries today's date: {payload!r}")


def main():
    with Copies(sys.argv[1], "pellow-exchange-") as copies:
        server_port = free_port()
        to_client = udp_socket()     # the client's configured peer
        to_server = udp_socket()     # speaks to the server
        second = udp_socket()        # another sender to the server
        back_to_client = udp_socket()  # relays the server's lines to the client from elsewhere
        interval = f" {INTERVAL_MS} ".encode()

        # Started from another folder: each copy finds its SD.dat beside its own file.
        server = copies.start("server", {"SD.dat": crlf_lines(
            [b"UDPENABLED", b"UDPSERVER", b"PORT\t " + str(server_port).encode() + b" ",
             b"TXINTERVAL\t" + interval, b"TXAUTOMSG"])}, display=False, cwd="/")
        client = copies.start("client", {"SD.dat": crlf_lines(
            [b"UDPENABLED", b"EXTIP\t127.0.0.1",
             b"PORT\t " + str(to_client.getsockname()[1]).encode() + b" ",
             b"TXINTERVAL\t" + interval, b"TXAUTOMSG"])}, display=False, cwd="/")

        # The server answers the sender of the last datagram it showed, with nothing added.
        got = {"first": [], "second": []}
        deadline = time.monotonic() + 15
        while not got["first"] and time.monotonic() < deadline:
            to_server.sendto(b"hello \x00\xff\r\n", ("127.0.0.1", server_port))
            receive_all([to_server], 0.3, lambda s, p, a: got["first"].append(p))
        check(len(got["first"]) > 0, "the server answers an outside peer")
        for payload in got["first"]:
            check_line(payload, "server")

        second.sendto(b"now me", ("127.0.0.1", server_port))
        time.sleep(0.3)
        receive_all([to_server], 0.05, lambda s, p, a: None)  # what was on its way before
        got["first"].clear()
        receive_all([to_server, second], 1.0,
                    lambda s, p, a: got["first" if s is to_server else "second"].append(p))
        check(len(got["second"]) >= 5, f"the server turns to the last sender ({len(got['second'])} lines)")
        check(len(got["first"]) == 0, f"the earlier sender hears nothing more ({got['first'][:3]})")

        # The two copies exchange their lines through this peer.
        seen = {"client at its peer": 0, "server": 0, "client answering": 0}
        client_address = [None]

        def relay(s, payload, sender):
            if s is to_client or s is back_to_client:
                seen["client at its peer" if s is to_client else "client answering"] += 1
                client_address[0] = sender
                check_line(payload, "client")
                to_server.sendto(payload, ("127.0.0.1", server_port))
            elif s is to_server:
                seen["server"] += 1
                check_line(payload, "server")
                if client_address[0] is not None:
                    back_to_client.sendto(payload, client_address[0])

        receive_all([to_client, to_server, back_to_client, second], 3.0, relay)
        print("lines seen:", seen, flush=True)
        check(seen["client at its peer"] > 0, "the client sends its lines to its configured peer")
        check(seen["server"] > 0, "the server sends its lines to the peer that relays the client")
        check(seen["client answering"] > 0, "the client answers the host it heard from")
        check(server.poll() is None and client.poll() is None, "both copies are still running")
        listing = folder_listing(copies.folder("server"))
        check(listing == ["SD.dat", "pellow"], f"the server wrote no file while running: {listing}")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
