"""pellow-cli as the end-to-end scripts run it: a process with its stdout and stderr read as they
come, by a thread each, so a script can wait (always for a bounded time) for a line to show up,
stop the process with a signal, and collect what it printed and its exit status.

A script adds this folder to sys.path from its own place and imports this module.
"""

import os
import re
import signal
import subprocess
import threading
import time


class CliProcess:
    """A running pellow-cli. Lines are kept as bytes, without their line ends."""

    def __init__(self, program, *arguments, cwd=None, env=None, stdin=None):
        self.arguments = [program, *arguments]
        self.process = subprocess.Popen(
            self.arguments, cwd=cwd, env=env,
            stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = []
        self.err = []
        self._changed = threading.Condition()
        self._readers = [threading.Thread(target=self._read, args=(self.process.stdout, self.out),
                                          daemon=True),
                         threading.Thread(target=self._read, args=(self.process.stderr, self.err),
                                          daemon=True)]
        for reader in self._readers:
            reader.start()
        if stdin is not None:
            self.process.stdin.write(stdin)
            self.process.stdin.close()

    def _read(self, stream, lines):
        for line in iter(stream.readline, b""):
            with self._changed:
                lines.append(line.rstrip(b"\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for(self, lines, test, seconds=10):
        """The first line (of self.out or self.err) that test accepts, waiting for it at most the
        time; None when none came, or the process ended without it."""
        end = time.monotonic() + seconds
        with self._changed:
            seen = 0
            while True:
                for line in lines[seen:]:
                    if test(line):
                        return line
                seen = len(lines)
                left = end - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and
                                 not any(r.is_alive() for r in self._readers)):
                    return None
                self._changed.wait(min(left, 0.1))

    def wait_for_err(self, pattern, seconds=10):
        """The first stderr line matching the regular expression (bytes)."""
        return self.wait_for(self.err, lambda line: re.search(pattern, line), seconds)

    def wait_for_out_count(self, count, seconds=10):
        """Whether stdout has at least count lines within the time."""
        return self.wait_for(self.out, lambda _: len(self.out) >= count, seconds) is not None

    def signal(self, number=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(number)

    def finish(self, seconds=20):
        """The exit status once the process ended by itself within the time; None when it had to
        be killed."""
        try:
            code = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=5)
            code = None
        for reader in self._readers:
            reader.join(timeout=5)
        return code

    def stop(self):
        """Ends the process whatever it is doing (for the end of a script)."""
        if self.process.poll() is None:
            self.process.kill()
        self.finish(5)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
        return False


def run(program, *arguments, seconds=20, stdin=None, cwd=None, env=None):
    """Runs pellow-cli to its end: (exit status, stdout lines, stderr lines)."""
    with CliProcess(program, *arguments, stdin=stdin, cwd=cwd, env=env) as cli:
        code = cli.finish(seconds)
        return code, list(cli.out), list(cli.err)


def environment(**changes):
    """The environment of this process with changes; a value of None removes the variable."""
    env = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


