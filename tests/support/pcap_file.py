"""Capture files read back by the end-to-end scripts: libpcap's format with raw IP packets of
either family (link type 101), as the capture layer writes them."""

import struct


def read_pcap(path):
    """The UDP datagrams of the file, in order: (source port, destination port, payload, length
    on the wire)."""
    with open(path, "rb") as f:
        data = f.read()
    magic, _, _, _, _, _, link = struct.unpack("<IHHiIII", data[:24])
    if magic != 0xA1B2C3D4 or link != 101:
        raise ValueError(f"not a raw IP capture file: magic {magic:#x}, link type {link}")
    packets, at = [], 24
    while at + 16 <= len(data):
        _, _, caplen, length = struct.unpack("<IIII", data[at:at + 16])
        packet = data[at + 16:at + 16 + caplen]
        at += 16 + caplen
        # IPv6's fixed header is 40 bytes (no extension headers are written); IPv4's says its own.
        header = 40 if packet[0] >> 4 == 6 else (packet[0] & 0x0F) * 4
        source, destination = struct.unpack("!HH", packet[header:header + 4])
        packets.append((source, destination, packet[header + 8:], length))
    return packets
