"""Pinned font sets for checks of the Qt view: a fontconfig configuration of the check's own
(FONTCONFIG_FILE) that sees only the font files of one set and names which of them stands for
"monospace" (the fixed font the windows use) and for "sans-serif" (menus and boxes), so that the
fonts installed on the machine do not decide what a check measures.

    with FontSet("noto-mono") as env:   # the environment entries to give the program
        subprocess.run([...], env={**os.environ, **env})

The font files come from Debian packages on the one package list (scripts/install-deps.sh).
"""

import glob
import os
import shutil
import tempfile

_DEJAVU = "/usr/share/fonts/truetype/dejavu"
_NOTO = "/usr/share/fonts/truetype/noto"
_URW = "/usr/share/fonts/opentype/urw-base35"
_LIBERATION = "/usr/share/fonts/truetype/liberation2"

# name: (font file patterns, the fixed family, the proportional family)
SETS = {
    "dejavu": ([f"{_DEJAVU}/DejaVuSans.ttf", f"{_DEJAVU}/DejaVuSans-Bold.ttf",
                f"{_DEJAVU}/DejaVuSansMono.ttf", f"{_DEJAVU}/DejaVuSansMono-Bold.ttf"],
               ["DejaVu Sans Mono"], ["DejaVu Sans"]),
    # As on a desktop with fonts-noto-mono beside DejaVu: monospace is Noto Sans Mono first.
    "dejavu-noto-mono": ([f"{_DEJAVU}/DejaVuSans.ttf", f"{_DEJAVU}/DejaVuSans-Bold.ttf",
                          f"{_DEJAVU}/DejaVuSansMono.ttf", f"{_DEJAVU}/DejaVuSansMono-Bold.ttf",
                          f"{_NOTO}/NotoSansMono-*.ttf", f"{_NOTO}/NotoMono-*.ttf"],
                         ["Noto Sans Mono", "DejaVu Sans Mono"], ["DejaVu Sans"]),
    # Noto Sans Mono the only fixed-pitch font there is.
    "noto-mono": ([f"{_DEJAVU}/DejaVuSans.ttf", f"{_DEJAVU}/DejaVuSans-Bold.ttf",
                   f"{_NOTO}/NotoSansMono-*.ttf"],
                  ["Noto Sans Mono"], ["DejaVu Sans"]),
    "urw-base35": ([f"{_URW}/NimbusMonoPS-*.otf", f"{_URW}/NimbusSans-*.otf"],
                   ["Nimbus Mono PS"], ["Nimbus Sans"]),
    "liberation": ([f"{_LIBERATION}/LiberationMono-*.ttf", f"{_LIBERATION}/LiberationSans-*.ttf"],
                   ["Liberation Mono"], ["Liberation Sans"]),
}


def _families(names):
    return "".join(f"<family>{name}</family>" for name in names)


class FontSet:
    def __init__(self, name):
        self.name = name
        self.folder = None

    def __enter__(self):
        patterns, fixed, proportional = SETS[self.name]
        files = sorted({f for pattern in patterns for f in glob.glob(pattern)})
        missing = [p for p in patterns if not glob.glob(p)]
        if missing:
            raise RuntimeError(f"font set {self.name}: no file for {missing} "
                               "(scripts/install-deps.sh installs them)")
        self.folder = tempfile.mkdtemp(prefix=f"pellow-fonts-{self.name}-")
        fonts = os.path.join(self.folder, "fonts")
        os.makedirs(fonts)
        for path in files:
            os.symlink(path, os.path.join(fonts, os.path.basename(path)))
        cache = os.path.join(self.folder, "cache")
        # Every family asked for that the set lacks falls back to the proportional one, as the
        # system's own configuration makes it do; the generic names go to the set's families.
        config = f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{cache}</cachedir>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <!-- Rendered as Debian's own configuration renders them: antialiased, slightly hinted. -->
  <match target="pattern">
    <edit name="antialias" mode="append"><bool>true</bool></edit>
    <edit name="hinting" mode="append"><bool>true</bool></edit>
    <edit name="hintstyle" mode="append"><const>hintslight</const></edit>
  </match>
  <alias binding="same"><family>monospace</family><prefer>{_families(fixed)}</prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer>{_families(proportional)}</prefer></alias>
  <alias binding="same"><family>Sans Serif</family><prefer>{_families(proportional)}</prefer></alias>
</fontconfig>
"""
        path = os.path.join(self.folder, "fonts.conf")
        with open(path, "w") as f:
            f.write(config)
        return {"FONTCONFIG_FILE": path}

    def __exit__(self, *_):
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False
