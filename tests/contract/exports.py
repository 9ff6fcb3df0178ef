"""The seven exports as tests/export_names.h states them for every host: (name, Itanium name, MSVC name)."""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "export_names.h")

ROW = re.compile(r'X\(\s*[\w:]+,\s*(\w+),\s*"[^"]*",\s*(?:0x[0-9A-Fa-f]+|\d+),\s*"([^"]+)",\s*"([^"]+)"\s*\)')


def rows():
    text = open(HEADER).read().replace("\\\n", " ")
    found = ROW.findall(text)
    if len(found) != 7:
        raise SystemExit(f"{HEADER}: {len(found)} export rows, not 7")
    return found


def msvc_names():
    return [msvc for _, _, msvc in rows()]


def itanium_names():
    return [itanium for _, itanium, _ in rows()]
