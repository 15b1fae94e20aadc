"""A rectangle of the X display as a PNG file, read with XGetImage from the root window: what the
screen shows there, a manager's frame included, with no tool beyond libX11 and the standard
library. Xvfb composites nothing, so the root window holds every window's pixels.

    save_png(path, (x, y, width, height))   # DISPLAY names the server
"""

import ctypes
import ctypes.util
import struct
import zlib

_ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def _x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def grab(rect):
    """(width, height, rows): the rectangle's pixels as rows of RGB bytes."""
    x, y, width, height = rect
    x11 = _x11()
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("no X display")
    try:
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, width, height,
                              _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage failed for {rect}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f"{im.bits_per_pixel} bits per pixel are not read here")
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            shifts = [(mask & -mask).bit_length() - 1
                      for mask in (im.red_mask, im.green_mask, im.blue_mask)]
            rows = []
            for row in range(im.height):
                line = raw[row * im.bytes_per_line:row * im.bytes_per_line + 4 * im.width]
                pixels = struct.unpack(f"<{im.width}I", line)
                out = bytearray(3 * im.width)
                for i, p in enumerate(pixels):
                    out[3 * i] = (p >> shifts[0]) & 0xFF
                    out[3 * i + 1] = (p >> shifts[1]) & 0xFF
                    out[3 * i + 2] = (p >> shifts[2]) & 0xFF
                rows.append(bytes(out))
            return im.width, im.height, rows
        finally:
            # What XDestroyImage, a macro, does: the pixels, then the record.
            x11.XFree(ctypes.cast(im.data, ctypes.c_void_p))
            x11.XFree(ctypes.cast(image, ctypes.c_void_p))
    finally:
        x11.XCloseDisplay(display)


def png_bytes(width, height, rows):
    """An 8-bit RGB PNG of the rows."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def save_png(path, rect):
    width, height, rows = grab(rect)
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, rows))
