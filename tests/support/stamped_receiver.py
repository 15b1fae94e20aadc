"""A receiving socket on loopback whose datagrams are read with the kernel's receive time."""

import select
import socket
import struct
import time

SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)


class StampedReceiver:
    """A socket on 127.0.0.1 (or ::1) whose datagrams are read with the kernel's receive time.
    make_socket(family) makes the socket (in a namespace, say); a plain one without it."""

    def __init__(self, family=socket.AF_INET, make_socket=None):
        self.socket = (make_socket(family) if make_socket else
                       socket.socket(family, socket.SOCK_DGRAM))
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.socket.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.socket.bind(("::1" if family == socket.AF_INET6 else "127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]

    def drain(self, quiet=0.5, most=30):
        """(time in seconds, payload) of every datagram until none came for quiet seconds."""
        got = []
        end = time.monotonic() + most
        while time.monotonic() < end:
            ready, _, _ = select.select([self.socket], [], [], quiet)
            if not ready:
                break
            payload, ancillary, _, _ = self.socket.recvmsg(70000, 256)
            stamp = None
            for level, kind, data in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", data[:16])
                    stamp = seconds + nanoseconds / 1e9
            got.append((stamp if stamp is not None else time.time(), payload))
        return got

    def close(self):
        self.socket.close()
