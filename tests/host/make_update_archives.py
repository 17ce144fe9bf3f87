#!/usr/bin/env python3
"""Writes the release archives that the installer tests unpack.

Usage: make_update_archives.py OUTDIR.  OUTDIR/release.zip holds a new game folder with
files the installer must copy and files it must leave alone; OUTDIR/empty.zip holds no folder.
"""
import os
import sys
import zipfile

DATE = (2020, 1, 1, 0, 0, 0)


def add(archive, name, data, mode=0o644):
    info = zipfile.ZipInfo(name, DATE)
    info.external_attr = (mode | 0o100000) << 16
    archive.writestr(info, data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(os.path.join(out, "release.zip"), "w") as z:
        add(z, "Glimmerfen/orrin", "#!/bin/sh\npwd > started.txt\n", 0o755)
        add(z, "Glimmerfen/README.txt", "new readme\n")
        add(z, "Glimmerfen/data/level.bin", "new level\n")
        add(z, "Glimmerfen/pellam/Pellam", "new menu\n", 0o755)
        for kept in ["config.ini", "keybinds.ini", "rom.cfg", "update.ini", "data/old.srm",
                     "x.sav", "x.thumb", "x.bak", "x.state", "saves/slot.sav",
                     "build/saves/slot1.srm", "save-backups/old/a.srm"]:
            add(z, "Glimmerfen/" + kept, "from the release\n")
    with zipfile.ZipFile(os.path.join(out, "empty.zip"), "w") as z:
        add(z, "readme.txt", "no folder here\n")


if __name__ == "__main__":
    main()
