#!/usr/bin/env python3
"""pellow-cli's usage through the real executable: --version with the project's version, --help
for the program and for each command (the exit statuses documented in each), and usage errors as
one line on stderr with exit status 2 and nothing on stdout. It never needs a display.

Usage: usage_check.py <path of pellow-cli> <the project's version>
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import environment, run  # noqa: E402
from pellow_session import Checks  # noqa: E402

check = Checks()
CLI, VERSION = sys.argv[1], sys.argv[2]
COMMANDS = ["run", "listen", "send", "probe"]
EXIT_LINES = [b"  0  done", b"  1  timed out before --count was reached, or nothing came back",
              b"  2  bad usage, or input that cannot start (the reason on one line)",
              b"  3  a socket failure (the Winsock text on stderr), or output that could not",
              b"     be written: the capture file or stdout (the reason on stderr)",
              b"  4  a link test outside the limits given"]


def main():
    # No display at all: the program must not need one.
    headless = environment(DISPLAY=None, WAYLAND_DISPLAY=None, XAUTHORITY=None)
    code, out, err = run(CLI, "--version", env=headless)
    check(code == 0 and out == [f"pellow-cli {VERSION}".encode()] and err == [],
          f"--version prints the project's version ({code}, {out}, {err})")

    code, out, err = run(CLI, "--help", env=headless)
    check(code == 0 and err == [], f"--help exits 0 ({code}, {err})")
    check(out[:1] == [b"Usage: pellow-cli COMMAND [OPTION]... [ARGUMENT]..."], f"usage line: {out[:1]}")
    for command in COMMANDS:
        check(any(line.startswith(b"  " + command.encode() + b" ") for line in out),
              f"--help lists {command}")
    check(all(line in out for line in EXIT_LINES), "--help documents the exit statuses")

    for command in COMMANDS:
        for asked in ([command, "--help"], [command, "-h"], ["help", command]):
            code, out, err = run(CLI, *asked, env=headless)
            check(code == 0 and err == [], f"{' '.join(asked)} exits 0 ({code}, {err})")
            check(out[:1] and out[0].startswith(b"Usage: pellow-cli " + command.encode()),
                  f"{' '.join(asked)}: the command's usage: {out[:1]}")
            check(all(line in out for line in EXIT_LINES), f"{' '.join(asked)}: the exit statuses")
            check(b"Options:" in out and any(line.startswith(b"  -h, --help") for line in out),
                  f"{' '.join(asked)}: the options")

    for name, arguments, reason in [
        ("no command", [], rb"^pellow-cli: missing command; see 'pellow-cli --help'$"),
        ("an unknown command", ["jump"], rb"^pellow-cli: unknown command 'jump'"),
        ("an option before the command", ["-p", "5"], rb"^pellow-cli: the command comes first"),
        ("an unknown option", ["listen", "--port", "5", "--loud"],
         rb"^pellow-cli listen: unrecognized option '--loud'; see 'pellow-cli listen --help'$"),
        ("an ambiguous option", ["send", "h", "1", "x", "--r"],
         rb"^pellow-cli send: option '--r' is ambiguous; possibilities: '--raw' '--repeat'"),
        ("an option without its value", ["listen", "--port"],
         rb"^pellow-cli listen: option '--port' requires an argument"),
        ("listen without a port", ["listen"], rb"^pellow-cli listen: missing --port"),
        ("listen on port 70000", ["listen", "-p", "70000"],
         rb"^pellow-cli listen: invalid port '70000' for --port \(ports are 1 to 65535\)"),
        ("a format unknown", ["listen", "-p", "5000", "--format", "xml"],
         rb"^pellow-cli listen: invalid format 'xml' for --format \(text, hex or json\)"),
        ("a count of 0", ["listen", "-p", "5000", "--count", "0"],
         rb"^pellow-cli listen: invalid number '0' for --count"),
        ("run with an operand", ["run", "extra"], rb"^pellow-cli run: unexpected argument 'extra'"),
        ("a probe rate too high", ["probe", "127.0.0.1", "9", "--rate", "2000000"],
         rb"^pellow-cli probe: --rate 2000000 is out of range \(0.1 to 1000000 probes/s\)"),
        ("a probe size too small", ["probe", "127.0.0.1", "9", "--size", "10"],
         rb"^pellow-cli probe: --size 10 is out of range \(47 to 2048 bytes\)"),
    ]:
        code, out, err = run(CLI, *arguments, env=headless)
        check(code == 2, f"{name}: exit 2 ({code})")
        check(len(err) == 1 and re.search(reason, err[0]), f"{name}: one line of reason: {err}")
        check(out == [], f"{name}: nothing on stdout ({out})")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
