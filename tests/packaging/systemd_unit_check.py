#!/usr/bin/env python3
"""The probe agent's unit, pellow-probe@.service, as the package installs it: systemd-analyze
verify has nothing to say about an instance of it (run with the built pellow-cli in place of the
installed one, which verify wants to find), it runs exactly the agent's command line as a dynamic
user without capabilities under the hardening options, and systemd-analyze security rates it OK.

Usage: systemd_unit_check.py <pellow-probe@.service built> <path of pellow-cli>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import Checks  # noqa: E402

check = Checks()
UNIT, CLI = sys.argv[1], sys.argv[2]


def main():
    with open(UNIT) as f:
        text = f.read()
    lines = set(text.splitlines())
    check(re.search(r"^ExecStart=/\S*/pellow-cli probe --targets /etc/pellow/%i\.targets --count 0 "
                    r"--metrics 127\.0\.0\.1:9470$", text, re.M), "the agent's command line")
    for line in ["DynamicUser=yes", "ProtectSystem=strict", "NoNewPrivileges=yes",
                 "CapabilityBoundingSet=", "AmbientCapabilities=", "ProtectHome=yes",
                 "PrivateTmp=yes", "ExecReload=/bin/kill -HUP $MAINPID"]:
        check(line in lines, f"the unit says {line}")
    if shutil.which("systemd-analyze") is None:
        check(False, "systemd-analyze is installed (package systemd)")
        return check.verdict()
    work = tempfile.mkdtemp(prefix="pellow-unit-")
    try:
        local = os.path.join(work, "pellow-probe@.service")
        with open(local, "w") as f:
            f.write(re.sub(r"^(ExecStart=)/\S*/pellow-cli", r"\1" + os.path.abspath(CLI), text,
                           flags=re.M))
        instance = os.path.join(work, "pellow-probe@uplinks.service")
        done = subprocess.run(["systemd-analyze", "verify", "--man=no", instance],
                              capture_output=True, timeout=60, cwd=work)
        check(done.returncode == 0 and done.stdout == b"" and done.stderr == b"",
              f"systemd-analyze verify has nothing to say: {done.returncode} {done.stdout} "
              f"{done.stderr}")
        done = subprocess.run(["systemd-analyze", "security", "--offline=yes", instance],
                              capture_output=True, timeout=60, cwd=work)
        level = re.search(rb"Overall exposure level for \S+: (\d+\.\d)", done.stdout)
        check(level is not None and float(level.group(1)) <= 2.0,
              f"systemd-analyze security rates it well exposed at most 2.0: "
              f"{level.group(1) if level else done.stdout[-300:]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
