#!/usr/bin/env python3
"""pellow-cli run through the real executable, beside the real program started from a copy of
the same settings folder: the same parameters and start statuses, the automatic line built alike
to the byte (under US English and under German separators), one datagram read a tick, answers
to whoever sent last, in both roles; the default folder found by the program's own rule; json
lines, a pcap read back, --count, --timeout, SIGTERM mid-run with its summary, and the exit
statuses of a folder that cannot start. Every wait is bounded.

Usage: run_check.py <path of pellow-cli> <path of pellow, or "-" without the view>
"""

import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import CliProcess, environment, run  # noqa: E402
from pcap_file import read_pcap  # noqa: E402
from pellow_session import (  # noqa: E402
    Checks, Copies, bounce_echoes, crlf_lines, free_port, receive_all, udp_socket)

check = Checks()
CLI = sys.argv[1]
GUI = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] != "-" else None
INTERVAL_MS = 50
LINE = re.compile(rb"^UDP:(\d\d)(.)(\d\d)(.)(\d\d) (\d\d)(.)(\d\d)(.)(\d{4}) ( *\d+)(.)(\d\d)$")


def server_file(port, auto=True, interval=INTERVAL_MS):
    lines = [b"UDPENABLED", b"UDPSERVER", b"PORT\t " + str(port).encode() + b" ",
             b"TXINTERVAL\t " + str(interval).encode() + b" "]
    return crlf_lines(lines + ([b"TXAUTOMSG"] if auto else []))


def client_file(peer_port, auto=True):
    lines = [b"UDPENABLED", b"EXTIP\t127.0.0.1", b"PORT\t " + str(peer_port).encode() + b" ",
             b"TXINTERVAL\t " + str(INTERVAL_MS).encode() + b" "]
    return crlf_lines(lines + ([b"TXAUTOMSG"] if auto else []))


def folder_with(files):
    folder = tempfile.mkdtemp(prefix="pellow-cli-run-")
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder


def shape(line):
    """The automatic line with its digits masked: what must match to the byte between two
    programs that send at different times."""
    return re.sub(rb"\d", b"d", line)


def check_line(payload, who):
    m = LINE.match(payload)
    check(m is not None and len(payload) == 32, f"{who}: the automatic form: {payload!r}")
    if m is None:
        return
    hh, mm, ss = int(m.group(1)), int(m.group(3)), int(m.group(5))
    seconds = int(m.group(11)) + int(m.group(13)) / 100
    whole = hh * 3600 + mm * 60 + ss
    check(whole <= seconds < whole + 1, f"{who}: seconds since midnight match the time: {payload!r}")


def answers(port, sender, seconds=10):
    """The automatic lines the endpoint on port sends to sender once it has heard from it."""
    got = []
    end = time.monotonic() + seconds
    while not got and time.monotonic() < end:
        sender.sendto(b"hello", ("127.0.0.1", port))
        receive_all([sender], 0.3, lambda s, p, a: got.append(p))
    return got


def check_server_against_gui(env, label, separators):
    """The same server settings run by pellow-cli and by the program: the same lines, the same
    reply rule."""
    cli_port, gui_port = free_port(), free_port()
    folder = folder_with({"SD.dat": server_file(cli_port)})
    with CliProcess(CLI, "run", "--folder", folder, env=env) as cli, \
            Copies(GUI, "pellow-cli-gui-") if GUI else _NoGui() as copies:
        ready = cli.wait_for_err(rb"^Ready$")
        check(ready is not None, f"{label}: run says Ready ({cli.err})")
        lines = [x for x in cli.err]
        check(lines[:4] == [b"UDP Server ", b"This IP: " + lines[1][9:], b"Other IP:",
                            b"Port: " + str(cli_port).encode()],
              f"{label}: the parameter panel, a line each: {lines[:4]}")
        first, second = udp_socket(), udp_socket()
        cli_lines = answers(cli_port, first)
        check(len(cli_lines) > 0, f"{label}: run answers an outside peer")
        for payload in cli_lines:
            check_line(payload, f"{label} run")
        m = LINE.match(cli_lines[0]) if cli_lines else None
        check(m is not None and (m.group(2), m.group(7), m.group(12)) == separators,
              f"{label}: the regional time, date and decimal separators: {cli_lines[:1]}")
        printed = cli.wait_for(cli.out, lambda x: x.endswith(b" 5 hello"))
        check(printed is not None, f"{label}: run prints the datagram it read: {cli.out[:3]}")

        second.sendto(b"now me", ("127.0.0.1", cli_port))
        time.sleep(0.3)
        receive_all([first], 0.05, lambda s, p, a: None)
        heard = {"first": 0, "second": 0}
        receive_all([first, second], 1.0,
                    lambda s, p, a: heard.__setitem__("first" if s is first else "second",
                                                      heard["first" if s is first else "second"] + 1))
        check(heard["second"] >= 5 and heard["first"] == 0,
              f"{label}: run turns to the last sender ({heard})")

        if copies is not None:
            copies.start("gui", {"SD.dat": server_file(gui_port)}, display=False)
            if env is not None:
                # The program takes its locale from the environment as well.
                copies.processes[-1].kill()
                copies.processes[-1].wait(timeout=5)
                copy = os.path.join(copies.folder("gui"), "pellow")
                copies.processes.append(subprocess.Popen(
                    [copy], cwd=copies.folder("gui"),
                    env=dict(env, QT_QPA_PLATFORM="offscreen"),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            gui_socket = udp_socket()
            gui_lines = answers(gui_port, gui_socket)
            check(len(gui_lines) > 0, f"{label}: the program answers as well")
            if gui_lines and cli_lines:
                check(shape(gui_lines[0]) == shape(cli_lines[0]),
                      f"{label}: run's line is the program's to the byte, but for the time: "
                      f"{cli_lines[0]!r} / {gui_lines[0]!r}")
        cli.signal(signal.SIGTERM)
        code = cli.finish()
        check(code == 0, f"{label}: SIGTERM ends run with status 0 ({code})")
        check(any(re.search(rb"^received \d+ datagrams, \d+ bytes in \d+\.\d{3} s \(", x)
                  for x in cli.err), f"{label}: SIGTERM prints the summary: {cli.err[-3:]}")
        check(any(re.search(rb"^sent \d+ automatic lines", x) for x in cli.err),
              f"{label}: and the automatic lines sent: {cli.err[-3:]}")
    shutil.rmtree(folder, ignore_errors=True)


class _NoGui:
    def __enter__(self):
        return None

    def __exit__(self, *_):
        return False


def german_locale(work):
    """An environment under German separators, compiled into work; None without locale
    sources on this machine."""
    target = os.path.join(work, "de_DE.UTF-8")
    subprocess.run(["localedef", "-c", "-i", "de_DE", "-f", "UTF-8", target],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(target, "LC_NUMERIC")):
        return None
    return environment(LOCPATH=work, LC_ALL="de_DE.UTF-8")


def check_one_read_per_tick():
    port = free_port()
    folder = folder_with({"SD.dat": server_file(port, auto=False, interval=200)})
    with CliProcess(CLI, "run", "--folder", folder, "--format", "json", "--count", "3") as cli:
        check(cli.wait_for_err(rb"^Ready$") is not None, "run starts without auto-send")
        peer = udp_socket()
        for text in (b"one", b"two", b"three"):
            peer.sendto(text, ("127.0.0.1", port))
        code = cli.finish()
        check(code == 0, f"--count 3 ends run with 0 ({code}, {cli.err[-2:]})")
        rows = [json.loads(x) for x in cli.out]
        check([r["text"] for r in rows] == ["one", "two", "three"], f"the json rows: {rows}")
        times = [r["time"] for r in rows]
        check(len(set(times)) == 3, f"each on a tick of its own: {times}")
        check(all(r["peer"] == f"127.0.0.1:{peer.getsockname()[1]}" for r in rows),
              f"from the peer: {rows}")
    shutil.rmtree(folder, ignore_errors=True)


def check_capture_all():
    """With CAPTUREALL in EX.dat every datagram waiting is read on the tick, and the last one's
    sender is answered."""
    port = free_port()
    folder = folder_with({"SD.dat": server_file(port, interval=400), "EX.dat": b"CAPTUREALL\r\n"})
    with CliProcess(CLI, "run", "--folder", folder) as cli:
        check(cli.wait_for_err(rb"^Ready$") is not None, "run starts with capture all")
        peers = [udp_socket() for _ in range(5)]
        for i, peer in enumerate(peers):
            peer.sendto(b"burst %d" % i, ("127.0.0.1", port))
        check(cli.wait_for_out_count(5, 3), f"all five read at once: {cli.out}")
        stamps = {x.split(b" ")[0][:19] for x in cli.out}
        time.sleep(0.9)
        heard = []
        receive_all(peers, 0.1, lambda s, p, a: heard.append(peers.index(s)))
        check(heard and set(heard) == {4}, f"the last sender is answered ({heard})")
        check(len(cli.out) == 5, f"each printed once: {cli.out}")
        check(len(stamps) <= 2, f"within a tick: {stamps}")
    shutil.rmtree(folder, ignore_errors=True)


def drain(sock):
    """Reads away every datagram the (non-blocking) socket holds now."""
    while True:
        try:
            sock.recv(65536)
        except BlockingIOError:
            return


def check_client_answers_whoever_spoke():
    peer, stranger = udp_socket(), udp_socket()
    folder = folder_with({"SD.dat": client_file(peer.getsockname()[1])})
    with CliProcess(CLI, "run", "--folder", folder) as cli:
        check(cli.wait_for_err(rb"^Ready$") is not None, "a client starts")
        check(cli.err[:1] == [b"UDP Client"] and b"Other IP:127.0.0.1" in cli.err,
              f"with its panel: {cli.err[:4]}")
        got = []
        receive_all([peer], 1.0, lambda s, p, a: got.append((p, a)))
        check(len(got) >= 5, f"the client sends its lines to its peer ({len(got)})")
        if got:
            client_address = got[0][1]
            stranger.sendto(b"me now", client_address)
            # Once the stranger hears a line the client has switched; what the peer still holds
            # was sent before that.
            ready, _, _ = select.select([stranger], [], [], 10.0)
            check(bool(ready), "the stranger is answered")
            drain(peer)
            heard = []
            receive_all([peer, stranger], 1.0, lambda s, p, a: heard.append(s is stranger))
            check(heard and all(heard), f"then answers the host it heard from ({heard[:5]})")
    shutil.rmtree(folder, ignore_errors=True)



def check_pcap_and_timeout():
    port = free_port()
    folder = folder_with({"SD.dat": server_file(port, auto=False)})
    pcap = os.path.join(folder, "run.pcap")
    with CliProcess(CLI, "run", "--folder", folder, "--pcap", pcap, "--count", "5",
                    "--timeout", "2s") as cli:
        check(cli.wait_for_err(rb"^Ready$") is not None, "run starts with a capture file")
        peer = udp_socket()
        peer.sendto(b"\x00captured\xff", ("127.0.0.1", port))
        start = time.monotonic()
        code = cli.finish()
        took = time.monotonic() - start
        check(code == 1, f"--timeout before --count: exit 1 ({code})")
        check(took < 10, f"the timeout is kept ({took:.2f} s)")
        packets = read_pcap(pcap) if os.path.exists(pcap) else []
        check([(p[0], p[1], p[2]) for p in packets] ==
              [(peer.getsockname()[1], port, b"\x00captured\xff")],
              f"the capture file holds the datagram read: {packets}")
    shutil.rmtree(folder, ignore_errors=True)


def check_echo():
    """With ECHO in EX.dat every datagram read goes back to its sender unchanged, before the
    automatic line; with capture all at once, all of them; a peer that bounces the echoes back
    is refused after a few."""
    port = free_port()
    folder = folder_with({"SD.dat": server_file(port, auto=False),
                          "EX.dat": b"ECHO\r\nCAPTUREALL\r\n"})
    pcap = os.path.join(folder, "echo.pcap")
    with CliProcess(CLI, "run", "--folder", folder, "--count", "20", "--pcap", pcap) as cli:
        check(cli.wait_for_err(rb"^echoing every datagram read") is not None,
              f"run says it echoes: {cli.err}")
        peer = udp_socket()
        sent = [b"echo %d \x00\xff" % i for i in range(20)]
        for payload in sent:
            peer.sendto(payload, ("127.0.0.1", port))
        got = []
        end = time.monotonic() + 5
        while len(got) < 20 and time.monotonic() < end:
            receive_all([peer], 0.05, lambda s, p, a: got.append((p, a[1])))
        check([p for p, _ in got] == sent and all(a == port for _, a in got),
              f"each echoed unchanged, from the endpoint's port: {got[:3]}")
        code = cli.finish()
        check(code == 0, f"--count: exit 0 ({code})")
        check(b"echoed 20, 0 refused as an echo loop" in cli.err, f"the echoes counted: {cli.err}")
        packets = read_pcap(pcap) if os.path.exists(pcap) else []
        mine = peer.getsockname()[1]
        check([(p[0], p[1], p[2]) for p in packets] ==
              [x for payload in sent for x in ((mine, port, payload), (port, mine, payload))],
              f"the capture file holds each datagram, then its echo: {packets[:4]}")
    shutil.rmtree(folder, ignore_errors=True)

    # One read a tick, beside the automatic line.
    port = free_port()
    folder = folder_with({"SD.dat": server_file(port), "EX.dat": b"ECHO\r\n"})
    with CliProcess(CLI, "run", "--folder", folder) as cli:
        check(cli.wait_for_err(rb"^echoing every datagram read") is not None, "run echoes a tick")
        peer = udp_socket()
        peer.sendto(b"once", ("127.0.0.1", port))
        got = []
        receive_all([peer], 1.0, lambda s, p, a: got.append(p))
        check(got[:1] == [b"once"] and len(got) > 2 and all(LINE.match(p) for p in got[1:]),
              f"the echo, then the automatic lines to the same peer: {got[:3]}")

        # A peer that echoes as well: the guard ends the loop.
        # (Its automatic lines go there too; only the bounced datagram is sent back.)
        bounces = bounce_echoes(udp_socket(), b"bounce", ("127.0.0.1", port))
        check(0 < bounces < 20, f"an echo loop ends after a few bounces ({bounces})")
        cli.signal(signal.SIGTERM)
        check(cli.finish() == 0, "SIGTERM: exit 0")
        check(any(re.search(rb"^echoed \d+, [1-9]\d* refused as an echo loop$", x) for x in cli.err),
              f"the refused echo counted: {cli.err[-3:]}")
    shutil.rmtree(folder, ignore_errors=True)


def check_default_folder():
    """Without --folder, run uses the folder the program would: its own (a portable copy), or
    the one PELLOW_CONFIG_DIR names."""
    port = free_port()
    work = tempfile.mkdtemp(prefix="pellow-cli-default-")
    copy = os.path.join(work, "pellow-cli")
    shutil.copy2(CLI, copy)
    with open(os.path.join(work, "SD.dat"), "wb") as f:
        f.write(server_file(port, auto=False))
    with CliProcess(copy, "run", "--timeout", "300ms", cwd="/") as cli:
        check(cli.finish() == 0 and b"Port: " + str(port).encode() in cli.err,
              f"a portable copy runs from the SD.dat beside it: {cli.err[:4]}")
    forced = folder_with({"SD.dat": server_file(port + 1 if port < 65535 else port - 1,
                                                auto=False)})
    with CliProcess(copy, "run", "--timeout", "300ms",
                    env=environment(PELLOW_CONFIG_DIR=forced)) as cli:
        check(cli.finish() == 0 and any(x.startswith(b"Port: ") and x != b"Port: " + str(port).encode()
                                        for x in cli.err),
              f"PELLOW_CONFIG_DIR names the folder instead: {cli.err[:4]}")
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(forced, ignore_errors=True)


def check_cannot_start():
    taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    taken.bind(("0.0.0.0", 0))
    folder = folder_with({"SD.dat": server_file(taken.getsockname()[1])})
    code, out, err = run(CLI, "run", "--folder", folder)
    check(code == 3, f"a port in use: exit 3 ({code})")
    check(err[-2:] == [b"UDP Host Socket Failed to Bind:", b"Address already in use."],
          f"the receive panel's text, its CR a line break: {err}")
    taken.close()
    shutil.rmtree(folder, ignore_errors=True)

    empty = folder_with({})
    code, _, err = run(CLI, "run", "--folder", empty)
    check(code == 2, f"no SD.dat (UDP disabled): exit 2 ({code})")
    check(err[:1] == [b"UDP Client (Disabled)"] and b"Ready" in err and
          re.search(rb"UDP is not enabled in .*SD\.dat", err[-1]),
          f"after the panel and Ready, the reason: {err}")
    shutil.rmtree(empty, ignore_errors=True)

    code, _, err = run(CLI, "run", "--folder", "/no/such/folder")
    check(code == 2 and err == [b"pellow-cli run: no settings folder '/no/such/folder'"],
          f"a folder that is not there: exit 2 ({code}, {err})")


def main():
    check_server_against_gui(environment(LC_ALL="C.UTF-8"), "US English", (b":", b"/", b"."))
    work = tempfile.mkdtemp(prefix="pellow-cli-locale-")
    german = german_locale(work)
    if german is not None:
        check_server_against_gui(german, "German", (b":", b".", b","))
    else:
        print("no locale sources: the German separators are left out", flush=True)
    shutil.rmtree(work, ignore_errors=True)
    check_one_read_per_tick()
    check_capture_all()
    check_client_answers_whoever_spoke()
    check_pcap_and_timeout()
    check_echo()
    check_default_folder()
    check_cannot_start()
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
