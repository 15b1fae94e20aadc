"""What the desktop reads off a program's top-level window on the X display, through xprop:
its class (WM_CLASS) and the sizes of the icon it carries (_NET_WM_ICON)."""

import re
import subprocess


def _property(window, name):
    result = subprocess.run(["xprop", "-id", str(window), name], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, timeout=20)
    return result.stdout


def window_class(window):
    """(instance, class) of the window, or None when it has none."""
    found = re.findall(r'"([^"]*)"', _property(window, "WM_CLASS"))
    return tuple(found) if len(found) == 2 else None


def icon_sizes(window):
    """The square sizes of the window's icon images."""
    sizes = set()
    for width, height in re.findall(r"Icon \((\d+) x (\d+)\)", _property(window, "_NET_WM_ICON")):
        if width == height:
            sizes.add(int(width))
    return sizes
