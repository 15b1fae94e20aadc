#!/usr/bin/env python3
"""Start-up time of the program when this host's name must go to a resolver that never answers.

Run as root: python3 bench/silent_resolver_startup.py build/bin/pellow [runs] [resolv options]

Each run happens in fresh namespaces of its own (network, mount, host name): the host has a name
that /etc/hosts does not know, /etc/resolv.conf points at 127.0.0.1:53, where a socket takes the
queries and answers none, and an X server of the run's own (Xvfb -displayfd) shows the window.
Prints the median time from the program's start to its main window being visible, with SD.dat
asking for an enabled client and no MYIP, so the start looks this host up. The resolver options
default to the C library's (timeout:5 attempts:2); give e.g. "timeout:30 attempts:3" for more.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import textwrap

INNER = textwrap.dedent(r"""
    import os, socket, subprocess, sys, time
    program, folder, options = sys.argv[1], sys.argv[2], sys.argv[3]
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    socket.sethostname("pellow-silent-host")
    hosts = os.path.join(folder, "hosts")
    with open(hosts, "w") as f:
        f.write("127.0.0.1 localhost\n")
    resolv = os.path.join(folder, "resolv.conf")
    with open(resolv, "w") as f:
        f.write("nameserver 127.0.0.1\n" + ("options " + options + "\n" if options else ""))
    for source, target in ((hosts, "/etc/hosts"), (resolv, "/etc/resolv.conf")):
        subprocess.run(["mount", "--bind", source, target], check=True)
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)  # takes queries, answers none
    sink.bind(("127.0.0.1", 53))
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("no X server")
        display += chunk
    env = dict(os.environ, DISPLAY=":" + display.decode().strip(), HOME=folder)
    env.pop("QT_QPA_PLATFORM", None)
    t0 = time.monotonic()
    pellow = subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    shown = None
    try:
        while time.monotonic() - t0 < 300:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pellow Client$"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if found.stdout.strip():
                shown = time.monotonic() - t0
                break
            time.sleep(0.01)
    finally:
        pellow.kill()
        pellow.wait(timeout=10)
        xvfb.kill()
        xvfb.wait(timeout=10)
    print(shown if shown is not None else "none")
""")


def one_run(program, options):
    folder = tempfile.mkdtemp(prefix="pellow-silent-")
    try:
        copy = os.path.join(folder, "pellow")
        shutil.copy2(program, copy)
        with open(os.path.join(folder, "SD.dat"), "wb") as f:
            f.write(b"UDPENABLED\r\nTXINTERVAL\t 100 \r\n")
        result = subprocess.run(["unshare", "--net", "--mount", "--uts", sys.executable, "-c",
                                 INNER, copy, folder, options],
                                stdout=subprocess.PIPE, text=True, timeout=400)
        line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else "none"
        return None if line == "none" else float(line)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    options = sys.argv[3] if len(sys.argv) > 3 else ""
    times = [t for t in (one_run(program, options) for _ in range(runs)) if t is not None]
    if not times:
        print("the window never appeared")
        return 1
    print(f"main window visible after {statistics.median(times) * 1000:.0f} ms "
          f"(median of {len(times)}; resolver options: {options or 'the defaults'})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
