"""What the scripts that drive the real program share: running copies of the program file, each
in a folder of its own with the files it starts with; a virtual X server of the script's own, with
or without a framing window manager; the windows of a given process, keys and the close box on it
through xdotool; UDP sockets on 127.0.0.1; and the record of failed checks. Every wait is bounded.

A script adds this folder to sys.path from its own place and imports this module.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time

import x_server


class Checks:
    """The checks of one script: each failure is printed as it happens and counted at the end."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAIL:", what, flush=True)
        return condition

    def verdict(self):
        """The script's exit code, after a line that sums up."""
        if self.failures:
            print(f"{len(self.failures)} check(s) failed", flush=True)
            return 1
        print("all checks passed", flush=True)
        return 0


def crlf_lines(lines):
    """The bytes of a settings file: each line ended by CR LF."""
    return b"".join(line + b"\r\n" for line in lines)


def server_settings(port, interval_ms=50, more=()):
    """SD.dat of a server on port reading every interval_ms, and the more lines after."""
    return crlf_lines([b"UDPENABLED", b"UDPSERVER", b"PORT\t %d " % port,
                       b"TXINTERVAL\t %d " % interval_ms, *more])


def copy_parts(from_folder, to_folder):
    """The parts the programs load when a feature first needs them (pellow-*.so), copied from
    the programs' folder to another."""
    for name in os.listdir(from_folder):
        if is_part(name):
            shutil.copy2(os.path.join(from_folder, name), os.path.join(to_folder, name))


def is_part(name):
    return name.startswith("pellow-") and name.endswith(".so")


def listing(folder):
    """The names in a copy's folder, sorted, without the parts copied beside the program."""
    return sorted(name for name in os.listdir(folder) if not is_part(name))


class Copies:
    """Copies of the program file started in folders under one temporary folder; leaving the
    with block ends every copy still running and removes the folder."""

    def __init__(self, program, prefix):
        self.program = os.path.abspath(program)
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.processes = []

    def folder(self, name=None):
        return self.work if name is None else os.path.join(self.work, name)

    def start(self, name=None, files=None, display=True, cwd=None, parts=True):
        """Copies the program file into the folder with the files (name -> bytes) beside it and
        starts the copy there. display: on the X display of the environment; otherwise on Qt's
        offscreen platform. cwd: where it starts, its own folder unless told. parts: the parts
        the program loads when first needed (pellow-*.so beside it) go with the copy."""
        folder = self.folder(name)
        os.makedirs(folder, exist_ok=True)
        copy = os.path.join(folder, "pellow")
        shutil.copy2(self.program, copy)
        if parts:
            copy_parts(os.path.dirname(self.program), folder)
        for file_name, data in (files or {}).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)
        if display:
            env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        else:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([copy], cwd=cwd or folder, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for process in self.processes:
            stop(process)
        shutil.rmtree(self.work, ignore_errors=True)
        return False


def stop(process):
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=5)


def wait_for_exit(process, seconds=20):
    """The exit code of the process, or None when it still runs after the time."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def read(path):
    """The bytes of the file, or None when there is none."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def wait_for_file(path, seconds=10):
    """The bytes of the file once it is there and stays the same for a moment (a save through a
    dialog is under way until then), or None."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        data = read(path)
        if data:
            time.sleep(0.2)
            if read(path) == data:
                return data
        time.sleep(0.05)
    return None


def wait_for_bytes(path, expected, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if read(path) == expected:
            return True
        time.sleep(0.05)
    return False


# The X display

class XServer:
    """A virtual X server of the script's own for the with block (x_server's: started race-free,
    DISPLAY pointing at it meanwhile), of the size given. wm="openbox": a framing window manager
    runs on it, and the block starts once the manager has announced itself on the root window."""

    def __init__(self, wm=None, seconds=20, size="1280x1024x24"):
        self.wm = wm
        self.seconds = seconds
        self._server = x_server.XServer(size=size, seconds=seconds)
        self.manager = None
        self.display = None

    def __enter__(self):
        self.display = self._server.__enter__()
        if self.wm:
            self.manager = subprocess.Popen([self.wm], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            if not self._wait_for_manager():
                self.__exit__()
                raise RuntimeError(f"{self.wm} did not start")
        return self

    def _wait_for_manager(self):
        end = time.monotonic() + self.seconds
        while time.monotonic() < end and self.manager.poll() is None:
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  timeout=20).stdout
            if "window id" in root:
                return True
            time.sleep(0.05)
        return False

    def __exit__(self, *_):
        if self.manager is not None:
            stop(self.manager)
        self._server.__exit__()
        return False


def windows_named(title, process=None):
    """The visible windows titled exactly so; only the process's own, when one is given."""
    command = ["xdotool", "search", "--all", "--onlyvisible"]
    if process is not None:
        command += ["--pid", str(process.pid)]
    command += ["--name", f"^{title}$"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            timeout=20)
    return result.stdout.split()


def wait_for_window(title, process=None, seconds=20):
    """The first visible window titled so (of the process, when one is given), or None when none
    shows within the time or the process ends first."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = windows_named(title, process)
        if found:
            return found[0]
        if process is not None and process.poll() is not None:
            return None
        time.sleep(0.05)
    return None


def wait_until_gone(title, process=None, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not windows_named(title, process):
            return True
        time.sleep(0.05)
    return False


def xdotool(*args):
    subprocess.run(["xdotool", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=20)


def focus(window):
    xdotool("windowfocus", "--sync", window)
    time.sleep(0.2)


def keys(*names):
    for name in names:
        xdotool("key", "--delay", "40", name)
        time.sleep(0.05)


def type_text(text):
    xdotool("type", "--delay", "40", text)
    time.sleep(0.05)


def start_shown(copies, title, files):
    """A copy started with the files beside it (Copies.start), and its main window once it shows
    with that title: the process and the window (None when it did not show in time)."""
    process = copies.start(files=files)
    return process, wait_for_window(title, process)


def open_by_keys(window, title, *names, process=None):
    """The window titled so that the keys, given on the window, open (the process's own, when one
    is given); None when none shows."""
    focus(window)
    keys(*names)
    return wait_for_window(title, process)


def exit_confirm(window):
    """Exit > Confirm chosen from the keyboard on the main window."""
    focus(window)
    keys("alt+x")
    time.sleep(0.3)  # the menu opens before its item's key
    keys("c")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def _send_client_message(window, message_type, data, to_root):
    x11 = _x11()
    display = x11.XOpenDisplay(None)
    event = _Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window)
    event.client.message_type = x11.XInternAtom(display, message_type.encode(), 0)
    event.client.format = 32
    for i, value in enumerate(data):
        event.client.data[i] = (x11.XInternAtom(display, value.encode(), 0)
                                if isinstance(value, str) else value)
    if to_root:
        # What a manager listens for: SubstructureRedirectMask | SubstructureNotifyMask.
        x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19),
                       ctypes.byref(event))
    else:
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def close_box(window):
    """What a window manager sends when the operator clicks a window's close box: the
    WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol (xdotool itself can only destroy a
    window)."""
    _send_client_message(window, "WM_PROTOCOLS", ["WM_DELETE_WINDOW", 0], to_root=False)
    time.sleep(0.2)


def send_wm_state(window, add, *states):
    """Asks the window manager to add (or remove) up to two _NET_WM_STATE states of the window,
    as its title bar buttons do."""
    pair = list(states) + [0] * (2 - len(states))
    _send_client_message(window, "_NET_WM_STATE", [1 if add else 0, *pair, 1], to_root=True)


# UDP

def free_port():
    """A UDP port free on every address just now."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


def udp_socket():
    """A socket on 127.0.0.1 that never blocks, for receive_all."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.setblocking(False)
    return s


def receive_all(sockets, seconds, on_datagram):
    """Hands every datagram that arrives on the sockets within the time to on_datagram."""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(sockets, [], [], left)
        for s in ready:
            while True:
                try:
                    payload, sender = s.recvfrom(65536)
                except BlockingIOError:
                    break
                on_datagram(s, payload, sender)


def bounce_echoes(sock, payload, to, seconds=5.0, quiet=1.0):
    """Sends payload to `to` and, as a second echoer would, sends every copy of it that comes
    back straight back to its sender, until none has come for `quiet` seconds (or `seconds` have
    passed). Other datagrams are read away. Returns how many copies came back."""
    sock.sendto(payload, to)
    bounces = 0
    end = time.monotonic() + seconds
    quiet_since = time.monotonic()
    while time.monotonic() < end and time.monotonic() - quiet_since < quiet:
        got = []
        receive_all([sock], 0.1, lambda s, p, a: got.append((p, a)))
        for data, sender in got:
            if data == payload:
                bounces += 1
                quiet_since = time.monotonic()
                sock.sendto(data, sender)
    return bounces
