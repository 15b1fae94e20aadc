#!/usr/bin/env python3
"""pellow-cli's reach through the real executable: IPv6 on ::1 for listen, send, probe and run
(peers as [::1]:port in text, json and the capture file); the default kept (a send to
255.255.255.255 without --broadcast fails with Winsock's permission code); the options'
errors. Then, as root, on a segment of the script's own (two network namespaces joined by a veth
pair, made with ip netns and ip link and removed at the end): a broadcast reaches a listener in
the other namespace and its echo comes back with its sender; run with --broadcast keeps sending
there; a listener hears a group only once it joins; TTL 0 keeps a group's datagrams on the
sending host and --no-loop keeps them off it; a failed join is a socket failure with its text;
an IPv6 group with a link-local sender printed with its zone; run --join. Skipped with its
reason when not root. Every wait is bounded.

Usage: reach_check.py <path of pellow-cli>
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import CliProcess, run  # noqa: E402
from pcap_file import read_pcap  # noqa: E402
from pellow_session import Checks, crlf_lines, free_port  # noqa: E402

check = Checks()
CLI = sys.argv[1]
GROUP = "239.1.2.3"
PORT = 5000  # inside the namespaces no other process holds a port


def free_port6():
    with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as s:
        s.bind(("::", 0))
        return s.getsockname()[1]


def settings_folder(lines):
    folder = tempfile.mkdtemp(prefix="pellow-cli-reach-")
    with open(os.path.join(folder, "SD.dat"), "wb") as f:
        f.write(crlf_lines(lines))
    return folder


def listening(cli):
    return cli.wait_for_err(rb"^listening on ") is not None


# --- On this host's loopback -----------------------------------------------------------------

def check_ipv6_loopback():
    port = free_port6()
    folder = tempfile.mkdtemp(prefix="pellow-cli-reach-")
    pcap = os.path.join(folder, "six.pcap")
    with CliProcess(CLI, "listen", "--port", str(port), "-6", "--echo", "--pcap", pcap,
                    "--count", "3", "--timeout", "20s") as listener:
        check(listener.wait_for_err(rb"^listening on \[::\]:" + str(port).encode() +
                                    rb", echoing$") is not None,
              f"-6 listens on both families at once: {listener.err}")
        code, out, err = run(CLI, "send", "::1", str(port), "six", "--wait", "5s", "--count", "1")
        check(code == 0 and len(out) == 1 and
              re.search(rb" \[::1\]:" + str(port).encode() + rb" 3 six$", out[0]),
              f"an IPv6 HOST: its echo printed from [::1]:{port} ({code}, {out}, {err})")
        check(any(x == b"sent 1 datagram of 3 bytes to [::1]:" + str(port).encode() for x in err),
              f"send names its IPv6 target in the standard form: {err}")
        code, out, err = run(CLI, "send", f"[::1]", str(port), "json", "-f", "json", "-w", "5s",
                             "-c", "1")
        row = json.loads(out[0]) if code == 0 and out else {}
        check(row.get("peer") == f"[::1]:{port}", f"in brackets too, and in json: {out} {err}")
        code, out, err = run(CLI, "send", "127.0.0.1", str(port), "four", "-w", "5s", "-c", "1")
        check(code == 0 and out and b" 127.0.0.1:" + str(port).encode() + b" 4 four" in out[0],
              f"an IPv4 sender of the dual-stack listener is answered, dotted: {out} {err}")
        check(listener.wait_for_out_count(3), f"the listener's rows: {listener.out}")
        check(re.search(rb" \[::1\]:\d+ 3 six$", listener.out[0]) is not None and
              re.search(rb" 127\.0\.0\.1:\d+ 4 four$", listener.out[2]) is not None,
              f"the listener prints each sender in its family's form: {listener.out}")
        code = listener.finish()
        check(code == 0, f"the listener ended at --count: {code} {listener.err}")
    packets = read_pcap(pcap)
    check([p[2] for p in packets if p[1] == port] == [b"six", b"json", b"four"] and
          [p[2] for p in packets if p[0] == port] == [b"six", b"json", b"four"],
          f"the capture file holds both families' packets, and their echoes: {packets}")

    with CliProcess(CLI, "listen", "-p", str(port), "-6", "--echo", "-t", "30s") as echo:
        check(listening(echo), "an echo server for the probe")
        code, out, err = run(CLI, "probe", "::1", str(port), "--count", "20", "--rate", "200",
                             "--format", "json")
        results = json.loads(out[0]) if out else {}
        check(code == 0 and results.get("received") == 20,
              f"probe over IPv6: every probe back ({code}, {out[:1]}, {err})")
        check(any(x.startswith(b"probing [::1]:" + str(port).encode()) for x in err),
              f"probe names its target: {err}")


def check_run_ipv6():
    port = free_port6()
    folder = settings_folder([b"UDPENABLED", b"UDPSERVER", b"PORT\t " + str(port).encode() + b" ",
                              b"TXINTERVAL\t 50 ", b"TXAUTOMSG"])
    with CliProcess(CLI, "run", "--folder", folder, "-6", "--count", "1", "-t", "20s") as cli:
        check(cli.wait_for_err(rb"^Ready$") is not None, f"run -6 starts: {cli.err}")
        peer = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        peer.bind(("::1", 0))
        peer.settimeout(5)
        peer.sendto(b"hello six", ("::1", port))
        check(cli.wait_for_out_count(1) and
              re.search(rb" \[::1\]:" + str(peer.getsockname()[1]).encode() + rb" 9 hello six$",
                        cli.out[0]),
              f"run prints the IPv6 sender: {cli.out}")
        try:
            line, sender = peer.recvfrom(4096)
        except socket.timeout:
            line, sender = b"", None
        check(line.startswith(b"UDP:") and sender is not None and sender[1] == port,
              f"and answers it with its automatic line: {line!r}")
        code = cli.finish()
        check(code == 0, f"run -6 ends at --count: {code} {cli.err}")
    files = sorted(os.listdir(folder))
    check(files == ["SD.dat"], f"the reach options change no settings file: {files}")
    shutil.rmtree(folder, ignore_errors=True)


def check_default_and_errors():
    code, _, err = run(CLI, "send", "255.255.255.255", str(free_port()), "x")
    check(code == 3 and any(x.endswith(b"failed: Permission Denied.") for x in err),
          f"without --broadcast the broadcast address is refused, as Winsock does: {code} {err}")
    for arguments, reason in [
            (["listen", "-p", "5000", "--join", "10.0.0.1"], b"is no multicast address"),
            (["listen", "-p", "5000", "--iface", "lo"], b"--iface names the interface of a"),
            (["send", "127.0.0.1", "5000", "x", "--ttl", "256"], b"(0 to 255)"),
            (["send", "127.0.0.1", "5000", "x", "--ttl", "1"], b"are for a HOST that is a multicast"),
            (["probe", "127.0.0.1", "5000", "--no-loop"], b"are for a HOST that is a multicast"),
            (["run", "--join", "fe80::1"], b"is no multicast address")]:
        code, _, err = run(CLI, *arguments)
        check(code == 2 and err and reason in err[0], f"{arguments}: exit 2, '{reason}' ({code} {err})")


# --- On a segment of the script's own --------------------------------------------------------

class Segment:
    """Two namespaces, a and b, joined by a veth pair: va 10.77.0.1 and vb 10.77.0.2, with fixed
    link-local addresses fe80::1 and fe80::2. Names carry this process's id, as the C++ tests'
    pairs do, so that a pair left by a process that died is known as a leftover."""

    def __init__(self):
        base = f"pellow-{os.getpid()}-cli"
        self.ns = {"a": base + "a", "b": base + "b"}
        self.device = {"a": "va", "b": "vb"}
        self.ipv4 = {"a": "10.77.0.1", "b": "10.77.0.2"}
        self.link_local = {"a": "fe80::1", "b": "fe80::2"}

    def _ip(self, *arguments):
        return subprocess.run(["timeout", "20", "ip", *arguments], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def make(self):
        if not (self._ip("netns", "add", self.ns["a"]) and self._ip("netns", "add", self.ns["b"])):
            return "network namespaces are not available here (ip netns add failed)"
        if not self._ip("link", "add", "va", "netns", self.ns["a"], "type", "veth", "peer", "name",
                        "vb", "netns", self.ns["b"]):
            return "a veth pair could not be made (ip link add failed)"
        for side in "ab":
            n, dev = self.ns[side], self.device[side]
            if not all([self._ip("-n", n, "link", "set", "lo", "up"),
                        self._ip("-n", n, "link", "set", dev, "addrgenmode", "none"),
                        self._ip("-n", n, "addr", "add", self.ipv4[side] + "/24", "broadcast", "+",
                                 "dev", dev),
                        self._ip("-n", n, "-6", "addr", "add", self.link_local[side] + "/64",
                                 "dev", dev, "nodad"),
                        self._ip("-n", n, "link", "set", dev, "up"),
                        self._ip("-n", n, "route", "add", "default", "dev", dev)]):
                return "the veth pair could not be configured"
        return None

    def remove(self):
        for name in self.ns.values():
            self._ip("netns", "delete", name)

    def cli(self, side, *arguments):
        return CliProcess("ip", "netns", "exec", self.ns[side], CLI, *arguments)

    def run(self, side, *arguments):
        return run("ip", "netns", "exec", self.ns[side], CLI, *arguments)


def check_broadcast(seg):
    for target in ["10.77.0.255", "255.255.255.255"]:
        with seg.cli("b", "listen", "-p", str(PORT), "--echo", "-c", "1", "-t", "20s") as server:
            check(listening(server), "a listener in b")
            code, out, err = seg.run("a", "send", "--broadcast", target, str(PORT), "anyone?",
                                     "-w", "5s", "-c", "1")
            check(code == 0 and out and b" 10.77.0.2:5000 7 anyone?" in out[0],
                  f"a broadcast to {target} from a: b's echo comes back with its sender "
                  f"({code} {out} {err})")
            check(any(x.endswith(b"to " + target.encode() + b":5000 (broadcast)") for x in err),
                  f"send says it broadcast: {err}")
            check(server.wait_for_out_count(1) and b" 10.77.0.1:" in server.out[0],
                  f"b heard a's broadcast: {server.out}")
        code, _, err = seg.run("a", "send", target, str(PORT), "x")
        check(code == 3 and any(b"Permission Denied." in x for x in err),
              f"without --broadcast {target} is refused: {code} {err}")


def check_run_keeps_broadcasting(seg):
    folder = settings_folder([b"UDPENABLED", b"EXTIP\t10.77.0.255", b"PORT\t 5000 ",
                              b"TXINTERVAL\t 100 ", b"TXAUTOMSG"])
    with seg.cli("b", "listen", "-p", str(PORT), "--echo", "-c", "4", "-t", "20s") as server:
        check(listening(server), "a listener in b for run")
        with seg.cli("a", "run", "--folder", folder, "--broadcast", "-c", "2",
                     "-t", "20s") as client:
            check(client.wait_for_err(rb"^UDP Client Broadcast$") is not None,
                  f"run's parameters say it broadcasts: {client.err}")
            check(client.wait_for_out_count(2) and
                  all(b" 10.77.0.2:5000 " in x for x in client.out[:2]),
                  f"run shows the echoes with their sender: {client.out}")
            check(client.finish() == 0, f"run ends at --count: {client.err}")
        check(server.wait_for_out_count(3),
              f"after the replies, run's lines still reach b (sent to the broadcast address, "
              f"not to the last sender alone): {server.out}")
    shutil.rmtree(folder, ignore_errors=True)


def check_join(seg):
    # Without a join the group's datagrams do not arrive; with it they do.
    with seg.cli("b", "listen", "-p", str(PORT), "-c", "1", "-t", "1s") as plain:
        check(listening(plain), "a listener in b without a join")
        seg.run("a", "send", GROUP, str(PORT), "not for you", "--iface", "va")
        code = plain.finish()
        check(code == 1 and not plain.out, f"a listener that did not join hears nothing: "
              f"{code} {plain.out}")
    with seg.cli("b", "listen", "-p", str(PORT), "--join", GROUP, "--iface", "vb", "-c", "1",
                 "-t", "20s") as member:
        check(member.wait_for_err(rb"^listening on 0\.0\.0\.0:5000, joined 239\.1\.2\.3$")
              is not None, f"listen says it joined: {member.err}")
        code, _, err = seg.run("a", "send", GROUP, str(PORT), "to the group", "--iface", "va")
        check(code == 0, f"the send to the group: {err}")
        check(member.wait_for_out_count(1) and b" 10.77.0.1:" in member.out[0] and
              member.out[0].endswith(b" 12 to the group"), f"the member hears it: {member.out}")
    code, _, err = seg.run("b", "listen", "-p", str(PORT), "--join", GROUP, "--iface", "10.77.0.1")
    check(code == 3 and err and err[-1] == b"pellow-cli listen: join 239.1.2.3 failed: "
          b"Can't assign requested address.", f"a failed join is a socket failure: {code} {err}")


def check_ttl_and_loop(seg):
    for options, far, near in [(["--ttl", "0"], False, True), (["--ttl", "1"], True, True),
                               (["--no-loop"], True, False)]:
        with seg.cli("b", "listen", "-p", str(PORT), "-j", GROUP, "-c", "1", "-t", "1s") as remote, \
                seg.cli("a", "listen", "-p", str(PORT), "-j", GROUP, "-c", "1", "-t", "1s") as local:
            check(listening(remote) and listening(local), "members on both sides")
            code, _, err = seg.run("a", "send", GROUP, str(PORT), "how far", "--iface", "va",
                                   *options)
            check(code == 0, f"{options}: sent ({err})")
            remote.finish()
            local.finish()
            check(bool(remote.out) == far and bool(local.out) == near,
                  f"{options}: the other side {'hears' if far else 'does not hear'} it, this "
                  f"host {'does' if near else 'does not'} ({remote.out}, {local.out})")


def check_ipv6_group(seg):
    with seg.cli("b", "listen", "-p", str(PORT), "--join", "ff12::1234", "--iface", "vb",
                 "-c", "1", "-t", "20s") as member:
        check(member.wait_for_err(rb"^listening on \[::\]:5000, joined ff12::1234$") is not None,
              f"an IPv6 group makes the listener dual-stack: {member.err}")
        code, _, err = seg.run("a", "send", "ff12::1234", str(PORT), "six", "--iface", "va")
        check(code == 0, f"the send to the IPv6 group: {err}")
        check(member.wait_for_out_count(1) and b" [fe80::1%vb]:" in member.out[0],
              f"a link-local sender keeps its zone: {member.out}")


def check_run_join(seg):
    folder = settings_folder([b"UDPENABLED", b"UDPSERVER", b"MYIP\t10.77.0.2", b"PORT\t 5000 ",
                              b"TXINTERVAL\t 50 "])
    with seg.cli("b", "run", "--folder", folder, "--join", GROUP, "-c", "1", "-t", "20s") as cli:
        check(cli.wait_for_err(rb"^Port: 5000 Group:239\.1\.2\.3$") is not None,
              f"run's parameters show the group: {cli.err}")
        seg.run("a", "send", GROUP, str(PORT), "run hears", "--iface", "va")
        check(cli.wait_for_out_count(1) and cli.out[0].endswith(b" 9 run hears"),
              f"run hears the group: {cli.out}")
    shutil.rmtree(folder, ignore_errors=True)


def main():
    check_ipv6_loopback()
    check_run_ipv6()
    check_default_and_errors()
    if os.geteuid() != 0 or shutil.which("ip") is None:
        print("SKIPPED the segment checks: they need root and the ip command to make network "
              "namespaces", flush=True)
        return check.verdict()
    seg = Segment()
    try:
        why_not = seg.make()
        if why_not:
            print(f"SKIPPED the segment checks: {why_not}", flush=True)
            return check.verdict()
        check_broadcast(seg)
        check_run_keeps_broadcasting(seg)
        check_join(seg)
        check_ttl_and_loop(seg)
        check_ipv6_group(seg)
        check_run_join(seg)
    finally:
        seg.remove()
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
