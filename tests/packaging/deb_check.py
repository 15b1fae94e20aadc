#!/usr/bin/env python3
"""The .deb: cpack builds it with the version of the build and dependencies that dpkg-shlibdeps
found in the program's shared libraries; apt accepts it on this system (simulated, offline); it
holds the program, menu entry, metainfo, icons and manual page under /usr, and runs no
maintainer scripts.

Run as root where overlay mounts work, the package is installed for real with `apt-get install
./pellow_*.deb` into a throwaway root (this system seen through an overlay, in a mount namespace
of the test's own): started there by its menu command as an ordinary user, on an X display of
its own, the program shows its window with the class the entry names and keeps its settings in
~/.config/pellow, never beside itself; an upgrade to a newer package and then `apt-get purge`
leave the user's files byte for byte as they were, and the upgraded program starts from them.
Elsewhere the package is unpacked with dpkg-deb into a root folder of its own and started from
there alike. Either way, PELLOW_CONFIG_DIR names another folder.

Usage: deb_check.py <build folder> <version> <window class> <app id>
"""

import configparser
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, crlf_lines, exit_confirm, free_port, stop,  # noqa: E402
                            wait_for_exit, wait_for_window)
from desktop_window import window_class  # noqa: E402
from x_server import XServer  # noqa: E402
from throwaway_root import ThrowawayRoot  # noqa: E402

check = Checks()
build, version, wm_class, app_id = sys.argv[1:5]
NOBODY = 65534


def run(*command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, timeout=120)
    return result.returncode, result.stdout


def build_package(work):
    code, out = run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                    "-B", work)
    check(code == 0, f"cpack -G DEB succeeds: {out}")
    packages = [name for name in os.listdir(work)
                if name.startswith("pellow_") and name.endswith(".deb")]
    check(len(packages) == 1, f"one pellow_*.deb is made: {packages}")
    return os.path.join(work, packages[0]) if packages else None


def check_control(package):
    def field(name):
        return run("dpkg-deb", "--field", package, name)[1].strip()

    check(field("Package") == "pellow", f"the package is pellow: {field('Package')}")
    check(field("Version") == version, f"the package's version is {version}: {field('Version')}")
    depends = [d.strip() for d in field("Depends").split(",")]
    names = {d.split()[0] for d in depends if d}
    check({"libc6", "libqt6core6", "libqt6widgets6", "libx11-6"} <= names,
          f"it depends on the libraries the program links: {depends}")
    check({"libqt6charts6", "libpcap0.8"} <= set(d.split()[0] for d in depends if d),
          f"and on the libraries of the parts it loads when first needed: {depends}")
    check(any(d.startswith("libc6 (>=") for d in depends),
          f"the versions come from the libraries' symbols: {depends}")
    # No maintainer scripts: installing, upgrading or purging the package runs nothing that
    # could reach a user's settings files.
    code, out = run("sh", "-c", f"dpkg-deb --ctrl-tarfile '{package}' | tar -t")
    members = sorted(m for m in out.split() if m != "./")
    check(code == 0 and members == ["./control", "./md5sums"],
          f"the package has no maintainer scripts: {members}")


def check_contents(package):
    listing = run("dpkg-deb", "--contents", package)[1].splitlines()
    files = sorted(line.split()[-1] for line in listing if not line.startswith("d"))
    icons = [f"./usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png"
             for size in (16, 24, 32, 48, 64, 128, 256)]
    # The parts, in the package's library folder (lib/pellow, or lib/<multiarch>/pellow).
    parts = sorted(f for f in files if f.startswith("./usr/lib/") and "/pellow/" in f)
    check([os.path.basename(f) for f in parts] == ["pellow-pcap.so", "pellow-plot.so"] and
          len({os.path.dirname(f) for f in parts}) == 1, f"the parts are in one folder: {parts}")
    expected = sorted(["./usr/bin/pellow", "./usr/bin/pellow-cli", *parts,
                       f"./usr/share/applications/{app_id}.desktop",
                       f"./usr/share/metainfo/{app_id}.metainfo.xml",
                       f"./usr/share/icons/hicolor/scalable/apps/{app_id}.svg",
                       "./usr/share/man/man1/pellow.1.gz", "./usr/share/man/man1/pellow-cli.1.gz",
                       "./usr/lib/systemd/system/pellow-probe@.service",
                       "./usr/share/doc/pellow/examples/example.targets",
                       "./usr/share/doc/pellow/copyright",
                       *icons])
    check(files == expected, f"the package holds exactly the installed files: {files}")


def check_apt_accepts(package):
    # A simulation needs neither the network nor a lock; it resolves the dependencies against
    # what this system has.
    code, out = run("apt-get", "install", "--simulate", "-o", "Debug::NoLocking=1",
                    "./" + os.path.basename(package), cwd=os.path.dirname(package))
    check(code == 0 and "Inst pellow" in out, f"apt-get install accepts the package: {out}")


def menu_command(root):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(os.path.join(root, f"usr/share/applications/{app_id}.desktop"), encoding="utf-8")
    entry = parser["Desktop Entry"]
    words = [w for w in shlex.split(entry["Exec"]) if not w.startswith("%")]
    return words, entry.get("StartupWMClass")


def open_to_all(path):
    os.chmod(path, 0o755)


def start_from_menu(root, home, **extra):
    """The menu command run as a user who may not write to the program's folder (a root test
    runs it as nobody), with the unpacked /usr/bin first in PATH."""
    words, _ = menu_command(root)
    env = {"PATH": os.path.join(root, "usr/bin") + ":/usr/bin:/bin", "HOME": home,
           "DISPLAY": os.environ["DISPLAY"], **extra}
    as_user = {"user": NOBODY, "group": NOBODY, "extra_groups": []} if os.geteuid() == 0 else {}
    return subprocess.Popen(words, cwd=home, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, **as_user)


def run_until_exit(process, what):
    window = wait_for_window("Pellow")
    check(window, f"{what}: the window shows")
    if window:
        exit_confirm(window)
    code = wait_for_exit(process)
    check(code == 0, f"{what}: Exit > Confirm ends the program ({code})")
    stop(process)
    return window


def check_installed_run(package, work):
    root = os.path.join(work, "root")
    code, out = run("dpkg-deb", "-x", package, root)
    check(code == 0, f"dpkg-deb -x unpacks the package: {out}")
    for folder, _, _ in os.walk(root):
        open_to_all(folder)
    os.chmod(os.path.join(root, "usr/bin"), 0o555)  # as /usr/bin is to a user
    words, entry_class = menu_command(root)
    check(words == ["pellow"], f"the menu command is pellow: {words}")
    home = os.path.join(work, "home")
    os.makedirs(home)
    if os.geteuid() == 0:
        os.chown(home, NOBODY, NOBODY)

    code, out = run(os.path.join(root, "usr/bin/pellow"), "--version")
    check(out == f"pellow {version}\n", f"the unpacked program is version {version}: {out!r}")

    with XServer():
        process = start_from_menu(root, home)
        window = wait_for_window("Pellow")
        if window:
            check(window_class(window) == ("pellow", entry_class),
                  f"the window's class is the entry's StartupWMClass {entry_class}: "
                  f"{window_class(window)}")
        run_until_exit(process, "started from the menu")
        placement = os.path.join(home, ".config/pellow/KDZui.dat")
        check(os.path.isfile(placement) and os.path.getsize(placement) > 0,
              "the window places are kept in ~/.config/pellow/KDZui.dat")
        check(sorted(os.listdir(os.path.join(root, "usr/bin"))) == ["pellow", "pellow-cli"],
              "nothing is written beside the program")

        forced = os.path.join(home, "forced")
        process = start_from_menu(root, home, PELLOW_CONFIG_DIR=forced)
        run_until_exit(process, "with PELLOW_CONFIG_DIR")
        check(os.path.isfile(os.path.join(forced, "KDZui.dat")),
              "PELLOW_CONFIG_DIR names the folder of the settings files")


def newer_package(package, work, newer):
    """The same package under a newer version, as the next release would come."""
    tree = os.path.join(work, "newer")
    code, out = run("dpkg-deb", "-R", package, tree)
    check(code == 0, f"dpkg-deb -R unpacks the package: {out}")
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control, encoding="utf-8") as f:
        lines = [f"Version: {newer}" if line.startswith("Version:") else line
                 for line in f.read().splitlines()]
    with open(control, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    path = os.path.join(work, f"pellow_{newer}.deb")
    code, out = run("dpkg-deb", "--root-owner-group", "-b", tree, path)
    check(code == 0, f"dpkg-deb -b builds the newer package: {out}")
    return path


def snapshot(folder):
    """Every file of the folder with its bytes."""
    files = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


def check_apt_install(package, work):
    """Installed, run, upgraded and purged for real in a throwaway root."""
    newer = version + "+1"
    upgrade = newer_package(package, work, newer)
    with ThrowawayRoot() as root, XServer():
        staged = "/tmp/pellow-packages"
        os.makedirs(root.path(staged))
        for path in (package, upgrade):
            shutil.copy(path, root.path(staged))

        def installed_version():
            return root.run("dpkg-query", "-W", "-f", "${Status} ${Version}", "pellow")[1]

        def apt(*words):
            return root.run("apt-get", "-y", *words, cwd=staged,
                            env={"DEBIAN_FRONTEND": "noninteractive"})

        if "ok installed" in installed_version():
            # A copy installed on this system goes first, inside the throwaway root alone, so the
            # package installs afresh.
            code, out = root.run("dpkg", "--purge", "pellow")
            check(code == 0, f"the copy installed on this system is purged in the root: {out}")
        code, out = apt("install", "./" + os.path.basename(package))
        check(code == 0 and "Setting up pellow" in out,
              f"apt-get install ./{os.path.basename(package)} installs it: {out[-2000:]}")
        check(installed_version() == f"install ok installed {version}",
              f"dpkg knows pellow {version} installed: {installed_version()}")
        words, entry_class = menu_command(root.path("/"))
        check(words == ["pellow"], f"the installed menu command is pellow: {words}")
        program = root.path("/usr/bin/pellow")
        check(os.access(program, os.X_OK), "the program is in /usr/bin")

        home = "/home/operator"
        os.makedirs(root.path(home))
        os.chown(root.path(home), NOBODY, NOBODY)
        env = {"HOME": home, "DISPLAY": os.environ["DISPLAY"]}

        def run_from_menu(title, what, **extra):
            process = root.start(words, user=NOBODY, env={**env, **extra}, cwd=home)
            window = wait_for_window(title)
            check(window, f"{what}: the window {title!r} shows")
            if window:
                check(window_class(window) == ("pellow", entry_class),
                      f"{what}: the window's class is the entry's StartupWMClass {entry_class}: "
                      f"{window_class(window)}")
                exit_confirm(window)
            code = wait_for_exit(process)
            check(code == 0, f"{what}: Exit > Confirm ends the program ({code})")
            stop(process)

        run_from_menu("Pellow", "installed and started from the menu")
        config = root.path(home + "/.config/pellow")
        placement = os.path.join(config, "KDZui.dat")
        check(os.path.isfile(placement) and os.path.getsize(placement) > 0,
              "the window places are kept in ~/.config/pellow/KDZui.dat")
        check(os.stat(config).st_uid == NOBODY and os.stat(config).st_mode & 0o777 == 0o700,
              "the folder is the user's, for the user alone")
        beside = [n for n in os.listdir(root.path("/usr/bin")) if n.endswith(".dat")]
        check(beside == [], f"nothing is written beside the program: {beside}")
        run_from_menu("Pellow", "with PELLOW_CONFIG_DIR", PELLOW_CONFIG_DIR=home + "/forced")
        check(os.path.isfile(root.path(home + "/forced/KDZui.dat")),
              "PELLOW_CONFIG_DIR names the folder of the settings files")

        # Settings as an operator leaves them: a server on a port of the test's choosing and a set.
        port = free_port()
        for name, data in {"SD.dat": crlf_lines([b"UDPENABLED", b"UDPSERVER",
                                                 b"PORT\t %d " % port, b"TXINTERVAL\t 100 "]),
                           "DS.dat": crlf_lines([b"LABEL\tRig", b"DATA\t 3 "])}.items():
            path = os.path.join(config, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chown(path, NOBODY, NOBODY)
        kept = snapshot(config)
        # pellow-cli finds the same folder by the same rule.
        code, out = root.run("pellow-cli", "run", "--timeout", "300ms", user=NOBODY,
                             env={"HOME": home}, cwd=home, timeout=30)
        check(code == 0 and "UDP Server \n" in out and f"Port: {port}\n" in out,
              f"the installed pellow-cli runs the settings of ~/.config/pellow: {code} {out}")

        code, out = apt("install", "./" + os.path.basename(upgrade))
        check(code == 0 and f"Unpacking pellow ({newer}) over ({version})" in out,
              f"apt-get install upgrades it to {newer}: {out[-2000:]}")
        check(installed_version() == f"install ok installed {newer}",
              f"dpkg knows pellow {newer} installed: {installed_version()}")
        check(snapshot(config) == kept, "the upgrade leaves the user's files as they were")
        run_from_menu("Pellow Server", "upgraded, with the settings kept")
        after_run = snapshot(config)
        check({n: after_run.get(n) for n in ("SD.dat", "DS.dat")} ==
              {n: kept[n] for n in ("SD.dat", "DS.dat")},
              "the upgraded program read the settings and left them as they were")

        code, out = apt("purge", "pellow")
        check(code == 0 and f"Removing pellow ({newer})" in out,
              f"apt-get purge pellow removes it: {out}")
        check("ok installed" not in installed_version(),
              f"dpkg knows pellow no more: {installed_version()}")
        check(not os.path.exists(program), "the program is gone")
        check(snapshot(config) == after_run, "the purge leaves the user's files as they were")


def main():
    work = tempfile.mkdtemp(prefix="pellow-deb-")
    try:
        open_to_all(work)
        package = build_package(work)
        if package:
            check_control(package)
            check_contents(package)
            check_apt_accepts(package)
            if ThrowawayRoot.available():
                check_apt_install(package, work)
            else:
                print("no throwaway root here (it needs root and overlay mounts): "
                      "the package is unpacked instead of installed")
                check_installed_run(package, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
