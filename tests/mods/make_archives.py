#!/usr/bin/env python3
"""Writes the .snesmod fixtures that the installer tests unpack, with the files they hold.

Usage: make_archives.py OUTDIR.  OUTDIR/src/<archive>/ holds each archive's files as they are
meant to come out; OUTDIR/<archive>.snesmod is the archive.
"""
import io
import os
import random
import sys
import zipfile

SHA = "a" * 64


def manifest(version):
    return (f'format_version = 1\nid = "fixture.pack"\nversion = "{version}"\nname = "Fixture"\n'
            f'[[target]]\ngame_id = "glimmerfen"\nrom_sha256 = "{SHA}"\n'
            '[[feature]]\nid = "main"\nname = "Main"\n'
            '[[option]]\nfeature = "main"\nid = "speed"\nlabel = "Speed"\ntype = "integer"\n'
            'min = 0\nmax = 4\ndefault = 1\n'
            '[[resource]]\nfeature = "main"\nid = "notes"\nlabel = "Notes"\nrequired = false\n').encode()


def payloads(seed):
    rng = random.Random(seed)
    text = b"".join(b"line %d of a mod's text file\n" % i for i in range(4000))
    return {
        "data/empty.bin": b"",
        "data/random.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
        "data/text.txt": text,
        "data/deep/er/nest/run.bin": b"\x00" * 100000 + b"\x01" * 3,
        "readme.txt": b"fixture\r\n",
    }


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in, so it writes data descriptors."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, b):
        self.sink.write(b)
        return len(b)


def write_archive(out, name, method, level, descriptors, version):
    files = {"manifest.toml": manifest(version)}
    files.update(payloads(sum(name.encode())))
    src = os.path.join(out, "src", name)
    for rel, data in files.items():
        path = os.path.join(src, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(out, name + ".snesmod"), "wb") as raw:
        target = Unseekable(raw) if descriptors else raw
        with zipfile.ZipFile(target, "w", compression=method, compresslevel=level) as z:
            z.writestr(zipfile.ZipInfo("data/"), b"")
            z.writestr(zipfile.ZipInfo("data/deep/er/"), b"")
            z.writestr(zipfile.ZipInfo("empty_folder/"), b"")
            os.makedirs(os.path.join(src, "empty_folder"), exist_ok=True)
            for rel, data in files.items():
                z.writestr(rel, data)


MENU_TARGET = f'[[target]]\ngame_id = "glimmerfen"\nrom_sha256 = "{SHA}"\n'


def menu_manifest(package, version, name, features):
    """A package for the menu's MODS page: features as (id, name, extra feature lines, options)."""
    text = (f'format_version = 1\nid = "{package}"\nversion = "{version}"\nname = "{name}"\n'
            'author = "Ada Moss"\n' + MENU_TARGET)
    for fid, fname, extra, _ in features:
        text += f'[[feature]]\nid = "{fid}"\nname = "{fname}"\n{extra}'
    for fid, _, _, options in features:
        for option in options:
            text += f'[[option]]\nfeature = "{fid}"\n{option}'
    return text.encode()


MENU_OPTIONS = [
    'id = "vivid"\nlabel = "Vivid skies"\ntype = "boolean"\ndefault = true\n'
    'description = "Deeper blues over the fen."\n',
    'id = "palette"\nlabel = "Palette"\ntype = "choice"\ndefault = "dusk"\n'
    '[[option.choice]]\nvalue = "dusk"\nlabel = "Dusk"\n'
    '[[option.choice]]\nvalue = "dawn"\nlabel = "Dawn"\n'
    '[[option.choice]]\nvalue = "noon"\nlabel = "Noon"\n',
    'id = "only"\nlabel = "Frame"\ntype = "choice"\ndefault = "thin"\n'
    '[[option.choice]]\nvalue = "thin"\nlabel = "Thin"\n',
    'id = "glow"\nlabel = "Glow"\ntype = "integer"\nmin = 0\nmax = 4\ndefault = 4\n',
]


def write_menu_archives(out):
    colours = ("colours", "Richer colours", 'description = "Warmer greens and a brighter fen."\n',
               MENU_OPTIONS)
    music = ("music", "Fen music", "", [])
    archives = {
        "menu_v1": menu_manifest("menu.pack", "1.0.0", "Brighter Fen", [colours, music]),
        "menu_v2": menu_manifest("menu.pack", "1.1.0", "Brighter Fen", [colours, music]),
        "menu_many": menu_manifest("menu.many", "1.0.0", "Many", [
            (f"f{i:02d}", f"Feature {i:02d}", "", []) for i in range(1, 13)]),
        "menu_attention": menu_manifest("menu.needy", "1.0.0", "Needy", [
            ("needy", "Needy", 'default_enabled = true\nrequires = "absent.pack/core"\n', [])]),
    }
    for name, text in archives.items():
        with zipfile.ZipFile(os.path.join(out, name + ".snesmod"), "w") as z:
            z.writestr("manifest.toml", text)
    # The manifest first, then an entry that climbs out of the package folder.
    with zipfile.ZipFile(os.path.join(out, "menu_slip.snesmod"), "w") as z:
        z.writestr("manifest.toml", archives["menu_v1"])
        z.writestr("../../evil.txt", b"outside\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_archive(out, "stored", zipfile.ZIP_STORED, None, False, "1.0.0")
    for level in (0, 1, 6, 9):
        write_archive(out, f"deflate{level}", zipfile.ZIP_DEFLATED, level, False, f"2.{level}")
    write_archive(out, "descriptors", zipfile.ZIP_DEFLATED, 6, True, "3.0")
    write_menu_archives(out)


if __name__ == "__main__":
    main()
