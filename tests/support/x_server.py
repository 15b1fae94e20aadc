"""A virtual X server of a script's own, started race-free: Xvfb picks a free display number and
writes it to a pipe (-displayfd), so no two scripts ever contend for one. Every wait is bounded.

    with XServer() as display:   # ":N"; DISPLAY is set to it while the block runs
        ...

While the block runs, programs started from the script find no session bus: Qt's accessibility
bridge connects to one, synchronously, when a window first shows text, and a bus of the
developer's session that is slow to answer (or one started for the display on demand) would
hold every start for up to the bus's 25 s call timeout.
"""

import os
import select
import shutil
import subprocess
import tempfile


class XServer:
    def __init__(self, size="1280x1024x24", seconds=20):
        self.size = size
        self.seconds = seconds
        self.process = None
        self.display = None
        self._previous = None
        self._previous_bus = None
        self._no_bus = None

    def __enter__(self):
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            raise RuntimeError("Xvfb is not installed")
        read_end, write_end = os.pipe()
        # -ac: copies run as another user connect too; -noreset: no refusal while a last client
        # leaves and the next one comes.
        self.process = subprocess.Popen(
            [xvfb, "-displayfd", str(write_end), "-ac", "-noreset", "-nolisten", "tcp",
             "-screen", "0", self.size],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        try:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], self.seconds)
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        if not number.strip():
            self._stop()
            raise RuntimeError("Xvfb did not report its display")
        self.display = ":" + number.decode().strip()
        self._previous = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.display
        # A socket path in a folder of this server's own where nothing listens: the connection
        # is refused at once (an unset address would have the bus library start one).
        self._no_bus = tempfile.mkdtemp(prefix="pellow-no-bus-")
        self._previous_bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self._no_bus, "bus")
        return self.display

    def __exit__(self, *_):
        for name, previous in (("DISPLAY", self._previous),
                               ("DBUS_SESSION_BUS_ADDRESS", self._previous_bus)):
            if previous is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = previous
        if self._no_bus is not None:
            shutil.rmtree(self._no_bus, ignore_errors=True)
        self._stop()
        return False

    def _stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=5)
