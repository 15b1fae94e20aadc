#!/usr/bin/env python3
"""Every test that CTest knows in a build tree has a readable name that stays the same from run
to run: no parameter bytes or addresses in it, no parameterised case known only by its position
in the table, and no two tests of one name (so that `ctest -R` and a failure's line name one).

Usage: test_names_check.py <ctest program> <build tree>
"""

import re
import subprocess
import sys

LISTED = re.compile(r"^\s*Test\s+#\d+: (.*)$")
# Instantiation/Suite.Test/Case, as GoogleTest names a parameterised case.
PARAMETERISED = re.compile(r"^[^/ ]+/[^/ ]+\.[^/ ]+/(.+)$")
UNSTABLE = (re.compile(r"byte.object"), re.compile(r"GetParam\(\)"),
            re.compile(r"0x[0-9a-fA-F]{6,}"))


def main():
    ctest, tree = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", tree, "-N"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120).stdout
    names = [m.group(1) for m in map(LISTED.match, listing.splitlines()) if m]
    faults = []
    seen = set()
    numbered = {}  # the cases of each parameterised test whose names are numbers
    for name in names:
        if any(pattern.search(name) for pattern in UNSTABLE):
            faults.append(f"parameter bytes or an address in the name: {name}")
        case = PARAMETERISED.match(name)
        if case and case.group(1).isdigit():
            numbered.setdefault(name[:case.start(1)], []).append(int(case.group(1)))
        if name in seen:
            faults.append(f"two tests of one name: {name}")
        seen.add(name)
    # GoogleTest numbers the rows of a table that has no name generator 0, 1, 2 ...; numbers
    # that a generator gives (an error code, a size) are names.
    for test, numbers in numbered.items():
        if sorted(numbers) == list(range(len(numbers))):
            faults.append(f"{len(numbers)} cases known only by their positions: {test}N")
    for fault in faults:
        print("FAIL:", fault)
    print(f"{len(names)} test names, {len(faults)} fault(s)")
    return 1 if faults or not names else 0


if __name__ == "__main__":
    sys.exit(main())
