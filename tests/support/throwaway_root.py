"""A root folder to install packages into for real and throw away afterwards: this system's own
root seen through an overlay whose changes go to a temporary folder, mounted in a mount
namespace of the script's own, so nothing it installs, upgrades or removes reaches the system.
Commands run inside it through chroot. Needs root and overlay mounts; available() says whether
this machine offers both.

    with ThrowawayRoot() as root:
        root.run("apt-get", "install", "-y", "./package.deb", cwd="/tmp")
        process = root.start(["pellow"], user=65534, env={...})
        root.path("/home/user/.config")   # the folder as this process reaches it

Leaving the with block ends the namespace (its mounts go with it) and removes the folder.
"""

import os
import select
import shutil
import subprocess
import tempfile

_READY = b"ready\n"


class ThrowawayRoot:
    def __init__(self, seconds=20):
        self.seconds = seconds
        self.work = None
        self.root = None
        self.keeper = None

    @staticmethod
    def available():
        """Root, with the tools, and the kernel mounts an overlay of the root folder here."""
        tools = ("unshare", "nsenter", "chroot", "mount")
        if os.geteuid() != 0 or not all(shutil.which(t) for t in tools):
            return False
        try:
            with ThrowawayRoot():
                return True
        except RuntimeError:
            return False

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="pellow-root-")
        upper, lower_work, self.root = (os.path.join(self.work, n) for n in ("upper", "w", "root"))
        for folder in (upper, lower_work, self.root):
            os.makedirs(folder)
        # The keeper holds the namespace (and so the mounts) until it is ended; the mounts are
        # private to it, so no other process on the system sees them, and none outlives it.
        script = (f"mount -t overlay overlay -o lowerdir=/,upperdir={upper},workdir={lower_work} "
                  f"{self.root} && mount -t proc proc {self.root}/proc && "
                  f"mount --rbind /dev {self.root}/dev && printf ready\\\\n && exec sleep 86400")
        self.keeper = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.keeper.stdout], [], [], self.seconds)
        line = self.keeper.stdout.readline() if ready else b""
        if line != _READY:
            self._end()
            raise RuntimeError("the overlay root could not be mounted")
        return self

    def __exit__(self, *_):
        self._end()
        return False

    def _end(self):
        if self.keeper is not None and self.keeper.poll() is None:
            self.keeper.kill()
        if self.keeper is not None:
            self.keeper.wait(timeout=10)
            self.keeper.stdout.close()
            self.keeper.stderr.close()
        if self.work is not None:
            shutil.rmtree(self.work, ignore_errors=True)

    def path(self, inside):
        """The host's path of a path inside the root: through the keeper's view of the files,
        as the mounts are its alone."""
        return os.path.join(f"/proc/{self.keeper.pid}/root", self.root.lstrip("/"),
                            inside.lstrip("/"))

    def _command(self, words, user, env, cwd):
        spec = [f"--userspec={user}:{user}"] if user is not None else []
        environment = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", **(env or {})}
        if cwd is not None:
            environment["PWD"] = cwd  # apt reads it to resolve ./package.deb
            words = ["sh", "-c", 'cd "$0" && exec "$@"', cwd, *words]
        inner = ["env", "-i", *(f"{k}={v}" for k, v in environment.items()), *words]
        # -r: the keeper's root folder, which is not the namespace's when this runs in a chroot.
        return ["nsenter", "-t", str(self.keeper.pid), "-m", "-r", "--", "chroot", *spec, self.root,
                *inner]

    def run(self, *words, user=None, env=None, cwd=None, timeout=300):
        """(exit code, stdout and stderr) of the command run inside the root."""
        result = subprocess.run(self._command(words, user, env, cwd), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                                timeout=timeout)
        return result.returncode, result.stdout

    def start(self, words, user=None, env=None, cwd=None):
        """The command started inside the root, running on; its output is dropped."""
        return subprocess.Popen(self._command(words, user, env, cwd), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
