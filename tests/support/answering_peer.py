"""A peer on the loopback for the scripts to test against: a socket of its own, answered from a
thread until it is closed. What it answers is the script's (AnsweringPeer.answer); by default every
datagram goes straight back to its sender."""

import select
import socket
import threading


class AnsweringPeer:
    """A UDP socket on 127.0.0.1 (::1 with family AF_INET6): each datagram read is handed, on the
    peer's thread, to answer(payload, sender), and each datagram it returns goes back to the
    sender. port: where it listens. Ends with close() or with its with block. A subclass sets
    what its answer reads before calling __init__, which starts the thread."""

    def __init__(self, family=socket.AF_INET):
        self.socket = socket.socket(family, socket.SOCK_DGRAM)
        self.socket.bind(("::1" if family == socket.AF_INET6 else "127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def answer(self, payload, sender):  # noqa: ARG002 (the sender is for answers that need it)
        return [payload]

    def _serve(self):
        # Woken every tenth of a second to see whether it is to end.
        while self.running:
            ready, _, _ = select.select([self.socket], [], [], 0.1)
            if not ready:
                continue
            payload, sender = self.socket.recvfrom(70000)
            for datagram in self.answer(payload, sender):
                self.socket.sendto(datagram, sender)

    def close(self):
        if self.running:
            self.running = False
            self.thread.join(timeout=5)
            self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
        return False
