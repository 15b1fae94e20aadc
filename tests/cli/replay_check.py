#!/usr/bin/env python3
"""pellow-cli replay through the real executable, measured by a receiver in a network namespace of
this script's own (as root; on loopback otherwise, and it says so): capture files this script
writes itself, pcap and pcapng, in every link type read (Ethernet, with a VLAN tag, Linux cooked
v1 and v2, raw IP, loopback), with known gaps: the datagrams in order and their gaps within
generous bounds at speed 1 and 2, twice with --loop; port filters; a rate; frames that cannot be
replayed (not UDP, cut short by the capture, a fragment) counted by reason; a pcapng of mixed link
types refused with libpcap's reason. Every wait is bounded; the namespace goes at the end.

Usage: replay_check.py <path of pellow-cli>
"""

import os
import socket
import struct
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import run  # noqa: E402
from network_namespace import NetworkNamespace  # noqa: E402
from pellow_session import Checks  # noqa: E402
from stamped_receiver import StampedReceiver  # noqa: E402

check = Checks()
CLI = sys.argv[1]
NAMESPACE = None  # the namespace the replays and their receivers run in, once made


def cli(*arguments):
    """pellow-cli run to its end inside the namespace: (exit status, stdout, stderr lines)."""
    program = NAMESPACE.command(CLI) if NAMESPACE else [CLI]
    return run(*program, *arguments, seconds=30)


def namespace_receiver(family=socket.AF_INET):
    """A stamped receiver on 127.0.0.1 (or ::1) of the namespace, once made."""
    return StampedReceiver(family, NAMESPACE.socket if NAMESPACE else None)


# Capture files written here, in each link type, as libpcap writes them.
def udp(source, destination, payload):
    return struct.pack("!HHHH", source, destination, 8 + len(payload), 0) + payload


def ipv4(transport, protocol=17, fragment=0):
    return struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(transport), 1, fragment, 64, protocol, 0,
                       bytes([10, 0, 0, 1]), bytes([10, 0, 0, 2])) + transport


def ipv6(transport, following=17):
    return (struct.pack("!IHBB", 6 << 28, len(transport), following, 64) +
            bytes(15) + b"\x01" + bytes(15) + b"\x02" + transport)


def link(kind, packet):
    """The frame of an IP packet in a link type: (libpcap's link type number, frame)."""
    v6 = packet[0] >> 4 == 6
    ethertype = 0x86DD if v6 else 0x0800
    if kind == "ethernet":
        return 1, bytes(12) + struct.pack("!H", ethertype) + packet
    if kind == "vlan":
        return 1, bytes(12) + struct.pack("!HHH", 0x8100, 7, ethertype) + packet
    if kind == "cooked1":
        return 113, struct.pack("!HHH8sH", 0, 772, 0, bytes(8), ethertype) + packet
    if kind == "cooked2":
        return 276, struct.pack("!HHIHBB8s", ethertype, 0, 1, 772, 0, 0, bytes(8)) + packet
    if kind == "raw":
        return 101, packet
    if kind == "loopback":
        return 0, struct.pack("<I", 30 if v6 else 2) + packet
    raise ValueError(kind)


def pcap(path, linktype, frames):
    """frames: (seconds, frame, length on the wire or None)."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype))
        for seconds, frame, wire in frames:
            whole, fraction = int(seconds), round((seconds - int(seconds)) * 1e6)
            f.write(struct.pack("<IIII", 1_700_000_000 + whole, fraction, len(frame),
                                wire or len(frame)) + frame)


def block(kind, body):
    body += bytes(-len(body) % 4)
    length = 12 + len(body)
    return struct.pack("<II", kind, length) + body + struct.pack("<I", length)


def pcapng(path, interfaces, frames):
    """interfaces: link types; frames: (interface, seconds, frame, length on the wire or None)."""
    with open(path, "wb") as f:
        f.write(block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1)))
        for linktype in interfaces:
            # if_tsresol 9: nanoseconds
            f.write(block(1, struct.pack("<HHI", linktype, 0, 0) +
                          struct.pack("<HHB3x", 9, 1, 9) + struct.pack("<HH", 0, 0)))
        for interface, seconds, frame, wire in frames:
            stamp = int((1_700_000_000 + seconds) * 1e9)
            f.write(block(6, struct.pack("<IIIII", interface, stamp >> 32, stamp & 0xFFFFFFFF,
                                         len(frame), wire or len(frame)) + frame))


GAPS = [0.0, 0.1, 0.3, 0.35, 0.55]  # the capture times of the five datagrams


def replay_gaps(folder):
    # Five datagrams to port 5000 among frames that cannot be replayed (a TCP segment, a frame cut
    # short, a fragment) and one to another port; each link type, as pcap and as pcapng.
    for kind in ("ethernet", "vlan", "cooked1", "cooked2", "raw", "loopback"):
        for form in ("pcap", "pcapng"):
            frames = []
            for index, at in enumerate(GAPS):
                make = ipv6 if index == 2 else ipv4
                linktype, frame = link(kind, make(udp(4000, 5000, b"datagram %d" % index)))
                frames.append((at, frame, None))
            linktype, tcp = link(kind, ipv4(bytes(20), protocol=6))
            frames.insert(1, (0.05, tcp, None))
            linktype, cut = link(kind, ipv4(udp(4000, 5000, b"cut short by the capture")))
            frames.insert(3, (0.2, cut[:-10], len(cut)))
            linktype, piece = link(kind, ipv4(udp(4000, 5000, b"first part"), fragment=0x2000))
            frames.insert(4, (0.25, piece, None))
            linktype, aside = link(kind, ipv4(udp(4000, 6000, b"another port")))
            frames.append((0.56, aside, None))
            path = os.path.join(folder, f"{kind}.{form}")
            if form == "pcap":
                pcap(path, linktype, frames)
            else:
                pcapng(path, [linktype], [(0, at, frame, wire) for at, frame, wire in frames])
            for speed in (1, 2):
                receiver = namespace_receiver()
                code, _, err = cli("replay", path, "127.0.0.1", str(receiver.port),
                                   "--speed", str(speed), "--dst-port", "5000")
                got = receiver.drain()
                receiver.close()
                name = f"replay {kind}.{form} at speed {speed}"
                check(code == 0, f"{name}: exit {code}, {err}")
                check([p for _, p in got] == [b"datagram %d" % i for i in range(5)],
                      f"{name}: the datagrams in order: {[p for _, p in got]}")
                if len(got) == 5:
                    gaps = [got[i][0] - got[0][0] for i in range(5)]
                    wanted = [at / speed for at in GAPS]
                    check(all(abs(g - w) <= 0.04 for g, w in zip(gaps, wanted)),
                          f"{name}: the gaps {gaps} against {wanted}")
                summary = b" ".join(err)
                check(b"1 of other ports" in summary and
                      b"3 frames skipped (not UDP 1, fragment 1, truncated 1)" in summary,
                      f"{name}: the skipped frames counted by reason: {err}")
            if kind == "ethernet":
                replay_loops(path, name=f"replay {kind}.{form}")


def replay_loops(path, name):
    # Twice at speed 2: the second loop follows the first after the capture's mean gap, at the
    # same gaps, the datagrams again in order.
    receiver = namespace_receiver()
    code, _, err = cli("replay", path, "127.0.0.1", str(receiver.port), "--speed", "2",
                       "--dst-port", "5000", "--loop", "2")
    got = receiver.drain()
    receiver.close()
    check(code == 0, f"{name} --loop 2: exit {code}, {err}")
    check([p for _, p in got] == [b"datagram %d" % i for i in range(5)] * 2,
          f"{name} --loop 2: both loops in order: {[p for _, p in got]}")
    if len(got) == 10:
        span = GAPS[-1] - GAPS[0]
        second = span + span / (len(GAPS) - 1)
        wanted = [at / 2 for at in GAPS] + [(second + at) / 2 for at in GAPS]
        gaps = [got[i][0] - got[0][0] for i in range(10)]
        check(all(abs(g - w) <= 0.04 for g, w in zip(gaps, wanted)),
              f"{name} --loop 2: the gaps {gaps} against {wanted}")
    check(any(b"sent 10 datagrams" in line for line in err), f"{name} --loop 2: {err}")


def replay_options(folder):
    path = os.path.join(folder, "ports.pcap")
    frames = [(i * 0.01, link("raw", ipv4(udp(1000 + i % 2, 2000 + i % 3, b"%d" % i)))[1], None)
              for i in range(12)]
    pcap(path, 101, frames)
    for arguments, wanted in ((["--src-port", "1001"], [1, 3, 5, 7, 9, 11]),
                              (["--dst-port", "2002"], [2, 5, 8, 11]),
                              (["--src-port", "1000", "--dst-port", "2000"], [0, 6]),
                              (["--rate", "500", "--loop", "2", "--dst-port", "2000"],
                               [0, 3, 6, 9, 0, 3, 6, 9])):
        receiver = namespace_receiver()
        code, _, err = cli("replay", path, "127.0.0.1", str(receiver.port), *arguments)
        got = [int(p) for _, p in receiver.drain()]
        receiver.close()
        check(code == 0 and got == wanted, f"replay {' '.join(arguments)}: exit {code}, {got}")
    # IPv6 to ::1 from the same capture.
    receiver = namespace_receiver(socket.AF_INET6)
    code, _, err = cli("replay", path, "::1", str(receiver.port), "--speed", "10")
    got = receiver.drain()
    receiver.close()
    check(code == 0 and len(got) == 12, f"replay to ::1: exit {code}, {len(got)} came, {err}")

    # A datagram over 2048 bytes goes whole; one the capture cut short, at any length, is skipped.
    large = os.path.join(folder, "large.pcap")
    whole = link("raw", ipv4(udp(1, 2, bytes(range(256)) * 12)))[1]
    cut = link("raw", ipv4(udp(1, 2, b"z" * 3000)))[1]
    pcap(large, 101, [(0.0, whole, None), (0.01, cut[:2100], len(cut))])
    receiver = namespace_receiver()
    code, _, err = cli("replay", large, "127.0.0.1", str(receiver.port))
    got = [p for _, p in receiver.drain()]
    receiver.close()
    check(code == 0 and got == [bytes(range(256)) * 12],
          f"a 3072-byte datagram replayed whole: exit {code}, {[len(p) for p in got]}")
    check(any(b"1 frame skipped (truncated 1)" in line for line in err), f"the cut one: {err}")

    mixed = os.path.join(folder, "mixed.pcapng")
    pcapng(mixed, [1, 101], [(0, 0.0, link("ethernet", ipv4(udp(1, 2, b"a")))[1], None),
                             (1, 0.1, link("raw", ipv4(udp(1, 2, b"b")))[1], None)])
    receiver = namespace_receiver()
    code, _, err = cli("replay", mixed, "127.0.0.1", str(receiver.port))
    got = receiver.drain(quiet=0.2)
    receiver.close()
    check(code == 2 and not got and any(b"different from the type of the first interface" in line
                                        for line in err),
          f"a pcapng of mixed link types refused with libpcap's reason, nothing sent: {err}")
    code, _, err = cli("replay", os.path.join(folder, "missing.pcap"), "127.0.0.1", "9")
    check(code == 2 and any(b"Cannot read" in line for line in err), f"a missing file: {err}")
    with open(os.path.join(folder, "other.pcap"), "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105))
    code, _, err = cli("replay", os.path.join(folder, "other.pcap"), "127.0.0.1", "9")
    check(code == 2 and any(b"link type" in line for line in err), f"an 802.11 file: {err}")


def main():
    global NAMESPACE
    with NetworkNamespace("replay") as namespace:
        why_not = namespace.make()
        if why_not:
            print(f"the receivers are on this machine's loopback: {why_not}", flush=True)
        else:
            NAMESPACE = namespace
        with tempfile.TemporaryDirectory(prefix="pellow-replay-") as folder:
            replay_gaps(folder)
            replay_options(folder)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
