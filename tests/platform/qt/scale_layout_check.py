#!/usr/bin/env python3
"""The program's windows at 1x, at a 2x scale (QT_SCALE_FACTOR=2) and at 144 dpi (Xft.dpi), each
run on a virtual X server of its own with no window manager: the main window, the system setup
editor, the set picker, the link test window, the log window, the packets window and the replay
window keep their proportions and nothing on them is cut off; the network setup opens showing all
its rows.

The layout probe builds the whole program as main() does, opens the windows in turn, reads
each off the screen and reports every control's rectangle in device pixels. Against the 1x run:

- each window's client area, and each control's rectangle in it, is the 1x one times the scale,
  within two pixels of rounding; the same controls show;
- at every scale each caption fits the room its control's style leaves it (labels, buttons,
  check boxes), a single-line box holds a line of its font, and the menu bar holds its entries;
- in the screenshot every box, list and button within the client area shows its frame on all
  four sides;
- the log window at its first width shows its longest texts whole: the status line of a paused
  log with large counts and a group joined, and "too long, dropped" in its Status column;
- the link test window at its design size shows its plot's title and axis titles whole, and its
  results columns the figures of a long run whole ("Dropped by the system 4294967295" among
  them).

With --fonts SET the probe sees only the fonts of that pinned set (tests/support/font_sets.py),
and the controls show the set's fixed-pitch family; without it, the fonts of the machine. Under
the DejaVu set at 1x (96 dpi) no label of the packets and replay windows has its font shrunk by
the view to make its text fit.

Every wait is bounded and tied to the probe under test.

Usage: scale_layout_check.py <path of the layout probe> [--fonts SET]
"""

import os
import json
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pellow_session import Checks, XServer, crlf_lines, free_port  # noqa: E402
from font_sets import SETS, FontSet  # noqa: E402

check = Checks()
TOLERANCE = 2  # device pixels of rounding between scales
# name, extra environment, Xft.dpi or None, scale against 1x
RUNS = [("1x", {}, None, 1.0), ("2x", {"QT_SCALE_FACTOR": "2"}, None, 2.0),
        ("144 dpi", {}, 144, 1.5)]
FRAMED = ("textbox", "listbox", "button")
WINDOWS = ("main", "setup", "network", "picker", "link", "log", "packets", "replay")
# Windows whose labels are wide enough for their texts in DejaVu Sans Mono at 96 dpi as they
# stand: the view never shrinks a label's font there (the other fixed fonts may be taller)
UNSHRUNK = ("packets", "replay")


def settings_files(folder):
    files = {
        "SD.dat": crlf_lines([b"UDPENABLED", b"EXTIP\t127.0.0.1", b"PORT\t %d " % free_port()]),
        "DS.dat": crlf_lines([b"LABEL\tAlpha", b"DATA\t 25 ", b"LABEL\tBravo two", b"DATA\t 7 "]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def probe_run(probe, work, name, env_extra, dpi, fonts):
    """The probe's report of one run, or None when it failed."""
    folder = os.path.join(work, name.replace(" ", "_"))
    shots = os.path.join(folder, "shots")
    os.makedirs(shots)
    settings_files(folder)
    # A screen on which every window fits at every scale: on a smaller one they are cut to its
    # work area, which is another check's (fits_screen_check.py).
    with XServer(size="3000x2400x24"):
        if dpi is not None:
            subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True,
                           check=True, timeout=20)
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCALE_FACTOR_ROUNDING_POLICY",
                             "QT_FONT_DPI")}
        env.update(env_extra)
        env.update(fonts)
        env["HOME"] = folder
        try:
            result = subprocess.run([probe, folder, shots], env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, timeout=90)
        except subprocess.TimeoutExpired:
            check(False, f"{name}: the probe ends within 90 s")
            return None
    if not check(result.returncode == 0,
                 f"{name}: the probe reports (exit {result.returncode}: {result.stderr[-400:]})"):
        return None
    return json.loads(result.stdout)


def read_ppm(path):
    """(width, height, rows of RGB bytes) of a binary PPM file."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, [data[pos + 3 * width * r:pos + 3 * width * (r + 1)]
                           for r in range(height)]


def luminance(rows, x, y):
    r, g, b = rows[y][3 * x:3 * x + 3]
    return (299 * r + 587 * g + 114 * b) // 1000


def sides_without_frame(image, client, rect, ratio):
    """The sides of the control whose outer band, in the middle of the side, holds no pixel of a
    frame line (darker than the light faces of boxes and buttons)."""
    width, height, rows = image
    x0, y0 = round(client[0] + rect[0]), round(client[1] + rect[1])
    x1, y1 = x0 + round(rect[2]) - 1, y0 + round(rect[3]) - 1
    band = max(2, round(2 * ratio))
    mid_x, mid_y = (x0 + x1) // 2, (y0 + y1) // 2
    bands = {
        "left": [(x0 + i, mid_y) for i in range(band)],
        "right": [(x1 - i, mid_y) for i in range(band)],
        "top": [(mid_x, y0 + i) for i in range(band)],
        "bottom": [(mid_x, y1 - i) for i in range(band)],
    }
    missing = []
    for side, points in bands.items():
        inside = [(x, y) for x, y in points if 0 <= x < width and 0 <= y < height]
        if not inside or min(luminance(rows, x, y) for x, y in inside) >= 215:
            missing.append(side)
    return missing


def inside(rect, client):
    """Wholly within the client area: not scrolled out of the editor's page."""
    return (rect[0] >= 0 and rect[1] >= 0 and rect[0] + rect[2] <= client[2] + 0.5
            and rect[1] + rect[3] <= client[3] + 0.5)


def close(a, b):
    return abs(a - b) <= TOLERANCE


def fits(entry):
    needs, room = entry.get("needs"), entry.get("room")
    return needs is None or (needs[0] <= room[0] + 0.5 and needs[1] <= room[1] + 0.5)


def check_window(run, scale, window, base, fixed, unshrunk=False):
    where = f"{run} {window['title']!r}"
    check(all(close(s * scale, v) for s, v in zip(base["client"][2:], window["client"][2:])),
          f"{where}: the client area {window['client'][2:]} is {scale} x {base['client'][2:]}")
    if "menubar" in window:
        check(fits(window["menubar"]),
              f"{where}: the menu bar holds its entries {window['menubar']}")
    image = read_ppm(window["shot"])
    check(image[0] == round(window["shot_size"][0]), f"{where}: the screenshot reads back")
    base_controls = {(c["name"], c["index"]): c for c in base["controls"]}
    for control in window["controls"]:
        key = (control["name"], control["index"])
        name = f"{where} {control['name']}({control['index']})"
        before = base_controls.get(key)
        if not check(before is not None and before["visible"] == control["visible"],
                     f"{name}: shows as at 1x"):
            continue
        if not control["visible"]:
            continue
        if fixed is not None and control["kind"] in ("label", "textbox", "button", "checkbox"):
            check(control["family"] in fixed,
                  f"{name}: shows in {control['family']!r}, the set's fixed font {fixed}")
        scaled = [v * scale for v in before["rect"]]
        check(all(close(a, b) for a, b in zip(scaled, control["rect"])),
              f"{name}: at {[round(v, 1) for v in control['rect']]}, "
              f"{scale} x 1x is {[round(v, 1) for v in scaled]}")
        check(fits(control), f"{name}: its text needs {control.get('needs')}, "
                             f"has {control.get('room')}")
        if unshrunk and control["kind"] == "label":
            check(not control.get("shrunk", True),
                  f"{name}: shows its text at the window's font size, not shrunk to fit")
        if control["kind"] in FRAMED and inside(control["rect"], window["client"]):
            missing = sides_without_frame(image, window["client"], control["rect"],
                                          window["ratio"])
            check(not missing, f"{name}: the screenshot shows its frame on every side "
                               f"(missing: {missing})")


PLOT_TITLES = ("Round trip and loss over the test", "Time (s)", "Round trip (ms)", "Lost (%)")


def check_link_plot(run, link):
    """The link test's plot at its design size shows its title and its axes' titles whole: none
    cut short to an ellipsis."""
    where = f"{run} {link['title']!r}"
    plots = [c for c in link["controls"] if c["kind"] == "plot"]
    if not check(len(plots) == 1 and "texts" in plots[0], f"{where}: the plot's texts reported"):
        return
    texts = plots[0]["texts"]
    cut = [t for t in texts if t.endswith("...") or t.endswith("\u2026")]
    check(not cut and all(t in texts for t in PLOT_TITLES),
          f"{where}: the plot shows {PLOT_TITLES} whole (it shows {texts})")


def check_network(run, network, setup):
    """The network setup opens showing all its rows, with no scroll bar, and its labels take the
    setup editor's colour."""
    where = f"{run} {network['title']!r}"
    shown = [c for c in network["controls"] if c["visible"]]
    check(not any(c["name"] == "VS" for c in shown), f"{where}: no scroll bar")
    outside = [f"{c['name']}({c['index']})" for c in shown
               if c["kind"] != "scrollbar" and not inside(c["rect"], network["client"])]
    check(not outside, f"{where}: every row within the window: {outside} are not")
    colors = {c["color"] for c in shown if c["kind"] == "label"}
    setup_colors = {c["color"] for c in setup["controls"] if c["visible"] and c["kind"] == "label"}
    check(colors == setup_colors, f"{where}: its labels {colors} as the setup's {setup_colors}")


def main():
    probe = os.path.abspath(sys.argv[1])
    font_set = sys.argv[3] if len(sys.argv) == 4 and sys.argv[2] == "--fonts" else None
    fixed = SETS[font_set][1] if font_set is not None else None
    work = tempfile.mkdtemp(prefix="pellow-scale-")
    try:
        reports = {}
        for name, env_extra, dpi, _ in RUNS:
            if font_set is None:
                reports[name] = probe_run(probe, work, name, env_extra, dpi, {})
                continue
            with FontSet(font_set) as fonts:
                reports[name] = probe_run(probe, work, name, env_extra, dpi, fonts)
        base = reports["1x"]
        if base is None:
            return check.verdict()
        for name, _, _, scale in RUNS:
            report = reports[name]
            if report is None:
                continue
            for window in WINDOWS:
                if check(window in report, f"{name}: the {window} window was reported"):
                    unshrunk = font_set == "dejavu" and name == "1x" and window in UNSHRUNK
                    check_window(name, scale, report[window], base[window], fixed, unshrunk)
            if "link" in report:
                check_link_plot(name, report["link"])
            if "network" in report and "setup" in report:
                check_network(name, report["network"], report["setup"])
            for text in report.get("log_texts", []):
                check(fits(text), f"{name}: the log's {text['name']} holds its longest text "
                                  f"(needs {text['needs']}, has {text['room']})")
            check(len(report.get("log_texts", [])) == 2, f"{name}: the log's texts were reported")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
