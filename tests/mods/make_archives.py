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


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_archive(out, "stored", zipfile.ZIP_STORED, None, False, "1.0.0")
    for level in (0, 1, 6, 9):
        write_archive(out, f"deflate{level}", zipfile.ZIP_DEFLATED, level, False, f"2.{level}")
    write_archive(out, "descriptors", zipfile.ZIP_DEFLATED, 6, True, "3.0")


if __name__ == "__main__":
    main()
