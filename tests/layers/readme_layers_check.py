#!/usr/bin/env python3
"""The README's Layers table against the build: every target the build defines under src/ has a
row, and each row lists exactly the Pellow targets its targets link (the build's own table,
written at configure time by cmake/PellowLayers.cmake)."""

import re
import sys


def build_links(path):
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, _, rest = line.strip().partition(":")
            links[name] = set(rest.split())
    return links


def readme_rows(path):
    text = open(path, encoding="utf-8").read()
    section = text.split("## Layers", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        targets = re.findall(r"`([^`]+)`", cells[0])
        # Parts (pellow-pcap ...) are loaded, not linked: they are named, not checked.
        listed = set(n for n in re.findall(r"`([^`]+)`", cells[2])
                     if n.startswith("pellow_"))
        rows.append((targets, listed))
    return rows


def main():
    readme, links_file = sys.argv[1], sys.argv[2]
    links = build_links(links_file)
    faults = []
    seen = set()
    for targets, listed in readme_rows(readme):
        # A row of several targets lists what they link together, but for one another.
        expected = set()
        for target in targets:
            seen.add(target)
            if target not in links:
                faults.append(f"{target}: in the README, but the build has no such target")
                continue
            expected |= links[target]
        expected -= set(targets)
        if expected != listed:
            faults.append(f"{', '.join(targets)}: the README lists {sorted(listed)}, "
                          f"the build links {sorted(expected)}")
    for target in links:
        # Parts (shared objects loaded on demand) are files of their folder's layer.
        if target.startswith("pellow-") and target != "pellow-cli":
            continue
        if target not in seen:
            faults.append(f"{target}: built, but the README's Layers table has no row for it")
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
