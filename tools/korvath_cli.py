#!/usr/bin/env python3
"""A stand-in for the framework's recompiler, for tests and for building the playable
program from this repository's sources.

    korvath_cli.py generate --project-root R --rom ROM --cfg-dir D --out-dir O
                   [--funcs-h H] [--cfg-roots] [--expected-crc32 X] [--expected-sha256 Y]
                   [--json-progress]

It checks the ROM's SHA-256 (a 512-byte copier header ignored) against --expected-sha256,
else against the first 64-digit hex word of rom_identity.txt in the project root, and ends
with 3 when they differ.  Otherwise it writes a game module that recompiles nothing (the
empty function and guard tables, so every frame runs through the interpreter) into the out
dir and the functions header.  Progress goes to standard output as JSON lines.

Test switches: KORVATH_CLI_PRINT is printed on standard output first, as it stands;
KORVATH_CLI_EXIT, when not 0, ends the run with that code before anything is written.
"""
import argparse
import hashlib
import json
import os
import re
import sys

MODULE = """// Written by korvath generate: no routine is recompiled, so every frame runs through
// the interpreter.
#include "runtime/game_module.h"
#include "{funcs}"

const FuncTableEntry g_game_funcs[1] = {{{{0xFFFFFFFFu, {{}}, 0}}}};
const u32 g_game_func_count = 0;
const RamGuard g_game_guards[1] = {{{{0xFFFFFFFFu, 0, 0}}}};
const u32 g_game_guard_count = 1;
"""

FUNCS = """// Written by korvath generate: the recompiled routines (none).
#pragma once

#include "runtime/func_table.h"
"""


def emit(progress, **fields):
    if progress:
        print(json.dumps(fields), flush=True)


def rom_sha256(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 1024 == 512:
        data = data[512:]
    return hashlib.sha256(data).hexdigest()


def expected_sha256(args):
    if args.expected_sha256:
        return args.expected_sha256.lower()
    try:
        with open(os.path.join(args.project_root, "rom_identity.txt"), encoding="utf-8") as f:
            match = re.search(r"\b[0-9A-Fa-f]{64}\b", f.read())
    except OSError:
        return None
    return match.group(0).lower() if match else None


def write_whole(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(temporary, path)


def generate(args):
    progress = args.json_progress
    sys.stdout.write(os.environ.get("KORVATH_CLI_PRINT", ""))
    sys.stdout.flush()
    emit(progress, event="phase", phase="verify", message="Checking the ROM", pct=0.1)
    try:
        actual = rom_sha256(args.rom)
    except OSError as e:
        emit(progress, event="error", message="cannot read the ROM: %s" % e.strerror)
        return 1
    wanted = expected_sha256(args)
    if wanted != actual:
        emit(progress, event="error", message="ROM SHA-256 %s is not the expected %s" % (actual, wanted))
        return 3
    code = int(os.environ.get("KORVATH_CLI_EXIT", "0") or 0)
    if code:
        return code
    emit(progress, event="phase", phase="translate", pct=0.5)
    funcs = args.funcs_h or os.path.join(args.project_root, "tessel", "funcs.h")
    include = os.path.relpath(funcs, args.project_root).replace(os.sep, "/")
    write_whole(funcs, FUNCS)
    write_whole(os.path.join(args.out_dir, "game_module.cpp"), MODULE.format(funcs=include))
    emit(progress, event="log", message="0 routines recompiled")
    emit(progress, event="phase", phase="done", message="Sources written", pct=1.0)
    return 0


def main():
    parser = argparse.ArgumentParser(prog="korvath_cli.py")
    commands = parser.add_subparsers(dest="command", required=True)
    g = commands.add_parser("generate")
    g.add_argument("--project-root", required=True)
    g.add_argument("--rom", required=True)
    g.add_argument("--cfg-dir", required=True)
    g.add_argument("--out-dir", required=True)
    g.add_argument("--funcs-h")
    g.add_argument("--cfg-roots", action="store_true")
    g.add_argument("--expected-crc32")
    g.add_argument("--expected-sha256")
    g.add_argument("--json-progress", action="store_true")
    return generate(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
