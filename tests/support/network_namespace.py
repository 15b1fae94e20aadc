"""A network namespace of a script's own, made with `ip netns` (which takes root): its loopback up,
nothing else in it, so a receiver there meets no other traffic of the machine and a test may use
fixed ports. The name carries the script's process id (pellow-ns-<what>-<pid>), so copies of the
suite running side by side never meet; namespaces left by a process that died are removed by the
next one that makes one. Programs run inside with `ip netns exec`; sockets are made inside with
setns(2) on this thread and keep the namespace wherever they are used.

A script adds this folder to sys.path from its own place and imports this module.
"""

import ctypes
import os
import re
import shutil
import socket
import subprocess

CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def _ip(*arguments):
    return subprocess.run(["timeout", "20", "ip", *arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).returncode == 0


def _remove_orphans():
    """The namespaces of this naming whose process is gone."""
    listed = subprocess.run(["timeout", "20", "ip", "netns", "list"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout
    for line in listed.splitlines():
        found = re.match(r"(pellow-ns-[a-z0-9]+-(\d+))(\s|$)", line)
        if found and not os.path.exists(f"/proc/{found.group(2)}"):
            _ip("netns", "delete", found.group(1))


class NetworkNamespace:
    def __init__(self, what):
        self.name = f"pellow-ns-{what}-{os.getpid()}"
        self.made = False

    def make(self):
        """None once made; otherwise why it could not be (not root, no ip, namespaces refused)."""
        if os.geteuid() != 0:
            return "making a network namespace takes root"
        if shutil.which("ip") is None:
            return "the ip command (iproute2) is missing"
        _remove_orphans()
        _ip("netns", "delete", self.name)  # one this process left behind
        if not _ip("netns", "add", self.name):
            return "network namespaces are not available here (ip netns add failed)"
        self.made = True
        if not _ip("netns", "exec", self.name, "ip", "link", "set", "lo", "up"):
            self.remove()
            return "the namespace's loopback could not be switched on"
        return None

    def command(self, *arguments):
        """The command line that runs a program inside."""
        return ["ip", "netns", "exec", self.name, *arguments]

    def socket(self, family=socket.AF_INET, kind=socket.SOCK_DGRAM):
        """A socket made inside the namespace."""
        with open(f"/run/netns/{self.name}") as inside, open("/proc/self/ns/net") as home:
            if _libc.setns(inside.fileno(), CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns into " + self.name)
            try:
                return socket.socket(family, kind)
            finally:
                if _libc.setns(home.fileno(), CLONE_NEWNET) != 0:
                    raise OSError(ctypes.get_errno(), "setns back from " + self.name)

    def remove(self):
        if self.made:
            _ip("netns", "delete", self.name)
            self.made = False

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.remove()
        return False
