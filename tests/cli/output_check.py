#!/usr/bin/env python3
"""pellow-cli's output under failure, through the real executable on 127.0.0.1: a capture file or
standard output that cannot be written ends the command with status 3 and the reason, a reader
that goes away does not; the capture file is streamed in whole records (kill -9 leaves a valid
file); SIGHUP ends a command as SIGTERM does; --pcap refuses a read-only file and a symbolic
link planted in a folder others may write. Every wait is bounded.

Usage: output_check.py <path of pellow-cli>
"""

import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import CliProcess  # noqa: E402
from pellow_session import Checks, free_port  # noqa: E402

check = Checks()
CLI = sys.argv[1]


def send(port, count, payload=b"datagram"):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for i in range(count):
            s.sendto(payload + b"%d" % i, ("127.0.0.1", port))


def whole_records(path):
    """The records of a capture file, or None when it is not whole (a torn last record)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 24:
        return None
    at, records = 24, 0
    while at < len(data):
        if at + 16 > len(data):
            return None
        caplen = struct.unpack("<IIII", data[at:at + 16])[2]
        at += 16 + caplen
        records += 1
    return records if at == len(data) else None


def listening(*arguments, stdout=None):
    """listen on a free port, started; (process, port)."""
    port = free_port()
    process = subprocess.Popen([CLI, "listen", "--port", str(port), *arguments],
                               stdout=stdout if stdout is not None else subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    line = process.stderr.readline()
    check(line.startswith(b"listening on"), f"listen starts ({line!r})")
    return process, port


def finish(process):
    try:
        _, err = process.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
    return process.returncode, err


def check_unwritable_output():
    # Each way of losing output, and a reader that goes away, which loses nothing asked for.
    with open("/dev/full", "wb") as full:
        cases = [
            ("a capture file on a full device", ["--pcap", "/dev/full", "--count", "3"], None,
             3, b"pellow-cli listen: cannot write the capture file '/dev/full': "
                b"No space left on device"),
            ("standard output on a full device", ["--count", "3"], full,
             3, b"pellow-cli listen: cannot write standard output: No space left on device"),
        ]
        for label, arguments, stdout, status, reason in cases:
            process, port = listening(*arguments, stdout=stdout)
            send(port, 3)
            code, err = finish(process)
            check(code == status, f"{label}: exit {status} ({code}, {err!r})")
            check(reason in err, f"{label}: the reason on stderr ({err!r})")
    # A reader that stops reading: the command ends with status 0.
    process, port = listening("--timeout", "10s", stdout=subprocess.PIPE)
    process.stdout.close()
    send(port, 50)
    code, err = finish(process)
    check(code == 0, f"a reader that went away: exit 0 ({code}, {err!r})")


def check_streamed_capture_file():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "streamed.pcap")
        process, port = listening("--pcap", path)
        send(port, 50)
        # Every record is handed over within a second of its datagram: waiting for them is
        # bounded well beyond that, and the file then holds them whole while the command runs.
        end = time.monotonic() + 10
        while time.monotonic() < end and whole_records(path) != 50:
            time.sleep(0.05)
        check(whole_records(path) == 50,
              f"50 whole records while the command runs ({whole_records(path)})")
        process.send_signal(signal.SIGKILL)
        finish(process)
        check(whole_records(path) == 50, "kill -9 leaves a valid file with every record")


def check_hangup():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "hup.pcap")
        with CliProcess(CLI, "listen", "--port", str(port := free_port()), "--pcap", path) as cli:
            check(cli.wait_for_err(rb"^listening on") is not None, "listen starts")
            send(port, 5)
            check(cli.wait_for_out_count(5) is not None, "five lines printed")
            cli.signal(signal.SIGHUP)
            code = cli.finish()
            check(code == 0, f"SIGHUP ends listen as SIGTERM does: exit 0 ({code})")
            check(any(line.startswith(b"received 5 datagrams") for line in cli.err),
                  f"with its summary ({cli.err})")
        check(whole_records(path) == 5, "and a whole capture file")


def check_refused_capture_files():
    with tempfile.TemporaryDirectory() as root:
        readonly = os.path.join(root, "readonly.pcap")
        with open(readonly, "wb") as f:
            f.write(b"keep me")
        os.chmod(readonly, 0o444)
        shared = os.path.join(root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        victim = os.path.join(root, "victim")
        with open(victim, "wb") as f:
            f.write(b"the victim's own bytes")
        planted = os.path.join(shared, "capture.pcap")
        os.symlink(victim, planted)
        # A second name of the victim's file, made in the shared folder.
        hard = os.path.join(shared, "hard.pcap")
        os.link(victim, hard)
        cases = [
            ("a read-only file", readonly, readonly,
             b"cannot write the capture file '" + readonly.encode() + b"': Permission denied",
             b"keep me"),
            ("a link planted in a folder others may write", planted, victim,
             b"Could Not Save " + planted.encode() +
             b": a symbolic link in a folder others may write.", b"the victim's own bytes"),
            ("a hard link planted in a folder others may write", hard, victim,
             b"Could Not Save " + hard.encode() +
             b": a hard link in a folder others may write.", b"the victim's own bytes"),
        ]
        for label, path, kept, reason, bytes_kept in cases:
            result = subprocess.run([CLI, "listen", "--port", str(free_port()), "--pcap", path,
                                     "--timeout", "1s"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, timeout=20)
            check(result.returncode == 2, f"{label}: refused, exit 2 ({result.returncode})")
            check(b"pellow-cli listen: " + reason in result.stderr,
                  f"{label}: says why ({result.stderr!r})")
            with open(kept, "rb") as f:
                check(f.read() == bytes_kept, f"{label}: left as it was")
        check(os.path.islink(planted), "the planted link itself stays")
        check(os.stat(hard).st_nlink == 2, "so does the hard link")
        # In a folder only this user may write, a file of two names is written as ever (through
        # both names); in a shared folder, a file of one name too.
        private = os.path.join(root, "private")
        os.mkdir(private, 0o700)
        mine = os.path.join(private, "mine.pcap")
        with open(mine, "wb") as f:
            f.write(b"x" * 100)
        os.link(mine, os.path.join(private, "other-name"))
        alone = os.path.join(shared, "alone.pcap")
        with open(alone, "wb") as f:
            f.write(b"x" * 100)
        for label, path in (("two names in a private folder", mine),
                            ("one name in a shared folder", alone)):
            result = subprocess.run([CLI, "listen", "--port", str(free_port()), "--pcap", path,
                                     "--timeout", "0.5s"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, timeout=20)
            check(result.returncode == 0, f"{label}: written, exit 0 ({result.returncode})")
            check(whole_records(path) == 0 and os.path.getsize(path) == 24,
                  f"{label}: cut short to a capture file's header ({os.path.getsize(path)})")


check_unwritable_output()
check_streamed_capture_file()
check_hangup()
check_refused_capture_files()
sys.exit(check.verdict())
