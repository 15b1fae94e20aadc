#!/usr/bin/env python3
"""What an install puts beside the program: the menu entry and the metainfo pass their
validators and name the program as the build does (version, window class, icon); `cmake
--install` lays out the program, the entry, the metainfo, the icons and the manual page under
a prefix, and AppStream's check of that tree passes too. Both validators print nothing to
mend (AppStream's pedantic note on the upper-case id aside, which stays as it is). The licence:
the full GPL 3 at the root, GPL-3.0-or-later in the metainfo, the machine-readable copyright file
in the install, a Licence section in the README. The manual page tells of every window, its
access keys and every EX.dat key the program reads.

Usage: files_check.py <build folder> <menu entry> <metainfo> <version> <window class> <app id>
"""

import configparser
import glob
import gzip
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import re
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import Checks  # noqa: E402

check = Checks()
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The windows by their titles, and keys each must name.
WINDOWS = ["Main window", "Editing System Setup", "Pellow Network", "EditPick", "Pellow Log",
           "Pellow Link Test"]
KEYS = ["Alt+X", "Alt+S", "Alt+T", "Alt+K", "Alt+L", "Alt+N", "Ctrl+F", "Ctrl+C", "Ctrl+L",
        "Ctrl+S", "Alt+P", "Alt+Z", "Alt+I", "Alt+V", "Esc"]
build, desktop_file, metainfo_file, version, wm_class, app_id = sys.argv[1:7]


def run(*command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=120)
    return result.returncode, result.stdout


def desktop_entry(path):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def ex_dat_keys():
    """The keys of EX.dat, as the program's table of them has them."""
    with open(os.path.join(SOURCE, "src", "settings", "extra_settings.cpp")) as f:
        return re.findall(r'\{"([A-Z0-9]+)", &ExtraSettings::', f.read())


def check_manual_page(roff):
    text = re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-").replace("\\(aq", "'")
    flat = " ".join(text.split())
    check("owns one IPv4 UDP socket" not in flat and "IPv6" in flat,
          "the manual page tells of the socket as it is now, IPv6 included")
    missing = [w for w in WINDOWS if w not in text]
    check(not missing, f"the manual page tells of every window: {missing} missing")
    missing = [k for k in KEYS if k not in text]
    check(not missing, f"the manual page names the windows' keys: {missing} missing")
    keys = ex_dat_keys()
    missing = [k for k in keys if not re.search(r"\b" + k + r"\b", text)]
    check(len(keys) >= 13 and not missing,
          f"the manual page tells of every EX.dat key ({len(keys)}): {missing} missing")


def check_licence():
    with open(os.path.join(SOURCE, "LICENSE")) as f:
        licence = f.read()
    check(licence.lstrip().startswith("GNU GENERAL PUBLIC LICENSE") and
          "Version 3, 29 June 2007" in licence and "END OF TERMS AND CONDITIONS" in licence,
          "LICENSE holds the full text of the GPL 3")
    system = "/usr/share/common-licenses/GPL-3"
    if os.path.exists(system):
        with open(system) as f:
            check(f.read() == licence, "LICENSE is the GPL 3 as Debian has it")
    with open(os.path.join(SOURCE, "packaging", "copyright")) as f:
        copyright_file = f.read()
    check(copyright_file.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n") and
        re.search(r"^Files: \*\n(.+\n)*License: GPL-3\+$", copyright_file, re.M) is not None,
        "the copyright file is machine-readable and gives GPL-3+ for every file")
    with open(os.path.join(SOURCE, "README.md")) as f:
        readme = f.read()
    section = readme.split("\n## Licence\n", 1)
    check(len(section) == 2 and "GPL-3.0-or-later" in section[1].split("\n## ")[0],
          "the README has a Licence section naming GPL-3.0-or-later")


def main():
    code, out = run("desktop-file-validate", desktop_file)
    check(code == 0 and out == "", f"desktop-file-validate passes and says nothing: {out!r}")
    code, out = run("appstreamcli", "validate", "--no-net", "--no-color", metainfo_file)
    said = [line for line in out.splitlines() if line.strip() and
            not line.strip().startswith("\u2714 Validation was successful")]
    check(code == 0 and said == [], f"appstreamcli validate passes and says nothing: {out!r}")
    check_licence()

    entry = desktop_entry(desktop_file)
    expected = {"Type": "Application", "Name": "Pellow", "GenericName": "UDP link tester",
                "Exec": "pellow", "Icon": app_id, "Terminal": "false",
                "Categories": "Network;Monitor;", "StartupWMClass": wm_class}
    for key, value in expected.items():
        check(entry.get(key) == value, f"the menu entry's {key} is {value!r}: {entry.get(key)!r}")

    component = ElementTree.parse(metainfo_file).getroot()
    check(component.findtext("id") == app_id, f"the metainfo's id is {app_id}")
    check(component.findtext("project_license") == "GPL-3.0-or-later",
          f"the metainfo's licence: {component.findtext('project_license')!r}")
    check(component.findtext("launchable") == app_id + ".desktop",
          "the metainfo launches the menu entry")
    binaries = sorted(b.text for b in component.iter("binary"))
    check(binaries == ["pellow", "pellow-cli"], f"the metainfo provides both programs: {binaries}")
    releases = [r.get("version") for r in component.iter("release")]
    check(releases[:1] == [version], f"the newest release is {version}: {releases}")

    root = tempfile.mkdtemp(prefix="pellow-install-")
    try:
        prefix = os.path.join(root, "usr")
        code, out = run("cmake", "--install", build, "--prefix", prefix)
        check(code == 0, f"cmake --install succeeds: {out}")
        for path in ["bin/pellow", f"share/applications/{app_id}.desktop",
                     f"share/metainfo/{app_id}.metainfo.xml",
                     f"share/icons/hicolor/scalable/apps/{app_id}.svg",
                     f"share/icons/hicolor/48x48/apps/{app_id}.png",
                     "share/man/man1/pellow.1.gz", "bin/pellow-cli",
                     "share/man/man1/pellow-cli.1.gz", "share/doc/pellow/copyright"]:
            check(os.path.isfile(os.path.join(prefix, path)), f"the install holds {path}")
        check(os.access(os.path.join(prefix, "bin/pellow"), os.X_OK), "the program can be run")
        code, out = run("appstreamcli", "validate-tree", "--no-net", prefix)
        check(code == 0, f"appstreamcli validate-tree passes on the install: {out}")
        with gzip.open(os.path.join(prefix, "share/man/man1/pellow.1.gz"), "rt") as page:
            roff = page.read()
        check('.TH "pellow" "1"' in roff and "PELLOW_CONFIG_DIR" in roff,
              "the manual page is roff for pellow(1) and tells of PELLOW_CONFIG_DIR")
        check_manual_page(roff)
        with gzip.open(os.path.join(prefix, "share/man/man1/pellow-cli.1.gz"), "rt") as page:
            roff = page.read()
        check('.TH "pellow-cli" "1"' in roff and "EXIT STATUS" in roff,
              "the manual page of pellow-cli(1) is roff and tells its exit statuses")
        code, out = run(os.path.join(prefix, "bin/pellow-cli"), "--version")
        check(code == 0 and out.strip() == f"pellow-cli {version}",
              f"the installed pellow-cli runs: {out}")
        parts = glob.glob(os.path.join(prefix, "lib*", "**", "pellow", "pellow-*.so"),
                          recursive=True)
        check(sorted(os.path.basename(p) for p in parts) == ["pellow-pcap.so", "pellow-plot.so"],
              f"the install holds the parts in the package's library folder: {parts}")
        # The installed program finds its part there: a capture file is written.
        capture = os.path.join(root, "installed.pcap")
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        code, out = run(os.path.join(prefix, "bin/pellow-cli"), "listen", "--port", str(port),
                        "--bind", "127.0.0.1", "--pcap", capture, "--timeout", "100ms")
        written = os.path.getsize(capture) if os.path.exists(capture) else None
        check(code == 0 and written == 24,
              f"the installed pellow-cli writes a capture file through its part ({written}): {out}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
