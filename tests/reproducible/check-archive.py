#!/usr/bin/env python3
"""check-archive.py ARCHIVE SOURCE_DIR
   check-archive.py --symbols ARCHIVE

Checks what a release archive gives the person who receives it, and fails naming each fault:
  - one folder at the top, holding LICENSE.txt (the project's LICENSE), README.txt, doc/host-guide.md (the
    project's), THIRD-PARTY-NOTICES.txt and the bill of materials, bom.cdx.json (tests/release/check_bom.py
    checks what it says);
  - README.txt names every file in bin/;
  - every DLL in bin/ but PlatformHelpers.dll is listed in the notices among the files shipped as the toolchain
    has them; every file the notices point to is in the archive, and so is every licence text that a
    copyright file in third-party/ names by its place on a Debian system (/usr/share/common-licenses/NAME),
    under its name or one the notices give it;
  - no module (.dll, .exe) carries DWARF or any other .debug section, nor a COFF symbol table: its debug
    information is in its PDB, or gone; and each carries its correct PE checksum (pefile's), which signing
    tools keep, so that a signed module with its signature removed is the module as released;
  - nothing of the builder's machine is in the entries: they come in the order of their names' bytes (not the
    order a file system lists a folder in, which differs between file systems), all carry one time stamp,
    and none has an extra field (where zip tools keep the owner's user and group ids and more times) or a
    comment; files only, each made on Unix with mode 0644 or 0755 (not the builder's umask).

With --symbols, the symbol archive (scripts/release.sh, cmake/symbol_store.py): one folder at the top, every
file in it at NAME/KEY/NAME (a module or PDB under its key) and the same rules for the entries.
Run by Debian's /usr/bin/python3 (pefile).
"""

import os
import re
import struct
import sys
import zipfile

import pefile


def sections(image):
    """The section names of a PE image, and its COFF symbol count."""
    if image[:2] != b"MZ":
        raise ValueError("no MZ header")
    header = struct.unpack_from("<I", image, 0x3C)[0]
    if image[header:header + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    _, count, _, symbol_table, symbols, optional_size, _ = struct.unpack_from("<HHIIIHH", image, header + 4)
    table = header + 24 + optional_size
    strings = symbol_table + 18 * symbols
    names = []
    for index in range(count):
        raw = image[table + 40 * index:table + 40 * index + 8].rstrip(b"\0").decode("latin-1")
        if raw.startswith("/") and symbol_table:  # a long name, in the string table after the symbols
            offset = strings + int(raw[1:])
            raw = image[offset:image.index(b"\0", offset)].decode("latin-1")
        names.append(raw)
    return names, symbols


def builder_faults(package, infos):
    """What an archive keeps of the machine that wrote it, beyond the files' contents and modes."""
    faults = []
    names = [info.filename for info in infos]
    in_order = sorted(names, key=lambda name: name.encode("utf-8"))
    if names != in_order:
        first = next(index for index, (got, wanted) in enumerate(zip(names, in_order)) if got != wanted)
        faults.append(f"entry {first + 1} is {names[first]}, not {in_order[first]}: the entries are not in the "
                      "order of their names")
    stamps = sorted({info.date_time for info in infos})
    if len(stamps) > 1:
        faults.append(f"the entries carry {len(stamps)} time stamps, not one: {stamps[0]} to {stamps[-1]}")
    extra, folders, modes = [], [], []
    for info in infos:
        fields = info.extra or local_extra(package, info)
        if fields or info.comment:
            extra.append(f"{info.filename} ({fields.hex()}{', a comment' if info.comment else ''})")
        mode = info.external_attr >> 16
        if info.is_dir():
            folders.append(f"{info.filename} (mode {mode:o})")
        elif info.create_system != 3 or mode not in (0o100644, 0o100755):
            modes.append(f"{info.filename} (system {info.create_system}, mode {mode:o})")
    for what, found in (("have extra fields or a comment", extra), ("are folders", folders),
                        ("are not made on Unix with mode 644 or 755", modes)):
        if found:
            faults.append(f"{len(found)} entries {what}, the first {found[0]}")
    if package.comment:
        faults.append("the archive has a comment")
    return faults


def local_extra(package, info):
    """The extra field of an entry's local header, which zipfile does not read."""
    package.fp.seek(info.header_offset)
    header = package.fp.read(30)
    name_length, extra_length = struct.unpack_from("<HH", header, 26)
    package.fp.seek(info.header_offset + 30 + name_length)
    return package.fp.read(extra_length)


def main(archive, source_dir):
    faults = []
    with zipfile.ZipFile(archive) as package:
        entries = {name: package.read(name) for name in package.namelist() if not name.endswith("/")}
        infos = package.infolist()
        builder = builder_faults(package, infos)
    tops = {name.split("/", 1)[0] for name in entries}
    if len(tops) != 1:
        print(f"{archive}: {len(tops)} folders at the top, not one: {sorted(tops)}")
        return 1
    top = tops.pop() + "/"
    files = {name[len(top):]: content for name, content in entries.items()}

    def text(name):
        return files.get(name, b"").decode("utf-8", errors="replace")

    for name, original in (("LICENSE.txt", "LICENSE"), ("doc/host-guide.md", "docs/host-guide.md")):
        with open(os.path.join(source_dir, original), "rb") as source:
            if name not in files:
                faults.append(f"no {name}")
            elif files[name] != source.read():
                faults.append(f"{name} is not the project's {original}")
    for name in ("README.txt", "THIRD-PARTY-NOTICES.txt", "bom.cdx.json"):
        if not files.get(name, b"").strip():
            faults.append(f"no {name}, or an empty one")

    readme = text("README.txt")
    notices = text("THIRD-PARTY-NOTICES.txt")
    binaries = sorted(name for name in files if name.startswith("bin/"))
    for name in binaries:
        if not re.search(r"(^|\s)" + re.escape(name) + r"(\s|$)", readme):
            faults.append(f"README.txt does not name {name}")

    shipped_part = notices.split("\nLinked into", 1)[0]
    for name in binaries:
        if name.endswith(".dll") and os.path.basename(name) != "PlatformHelpers.dll":
            if not re.search(r"^  " + re.escape(name) + r"$", shipped_part, re.MULTILINE):
                faults.append(f"{name} is not among the files the notices list as shipped from the toolchain")
    for place in re.findall(r"licence and notices: (\S+)", notices):
        if place not in files:
            faults.append(f"the notices point to {place}, which the archive has not")
    aliases = {}
    for name, also in re.findall(r"^  (\S+) \(named there also ([^)]*)\)$", notices, re.MULTILINE):
        for alias in also.split(", "):
            aliases[alias] = name
    for name in sorted(files):
        if name.startswith("third-party/") and not name.startswith("third-party/common-licenses/"):
            for named in sorted(set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9+_.-]*[A-Za-z0-9+_-])",
                                               text(name)))):
                if f"third-party/common-licenses/{aliases.get(named, named)}" not in files:
                    faults.append(f"{name} names /usr/share/common-licenses/{named}, which the archive has not")

    for name in sorted(files):
        if not name.lower().endswith((".dll", ".exe")):
            continue
        try:
            names, symbols = sections(files[name])
        except (ValueError, struct.error) as error:
            faults.append(f"{name} is no PE image ({error})")
            continue
        debug = [section for section in names if section.startswith(".debug")]
        if debug:
            faults.append(f"{name} carries debug sections: {', '.join(debug)}")
        if symbols:
            faults.append(f"{name} carries a COFF symbol table ({symbols} symbols)")
        image = pefile.PE(data=files[name], fast_load=True)
        if image.OPTIONAL_HEADER.CheckSum != image.generate_checksum():
            faults.append(f"{name} carries the PE checksum {image.OPTIONAL_HEADER.CheckSum:#x}, not its own, "
                          f"{image.generate_checksum():#x}")

    faults += builder

    for fault in faults:
        print(f"{archive}: {fault}")
    if not faults:
        print(f"{archive}: {len(files)} files; licence, readme, host guide and notices present; "
              f"{len(binaries)} files in bin/, no debug sections or symbol tables in its modules, each with its "
              "PE checksum; entries in order, one time stamp, no owners or extra fields")
    return 1 if faults else 0


def check_symbols(archive):
    """The symbol archive: one folder at the top, each file under NAME/KEY/NAME, and the entries' rules."""
    with zipfile.ZipFile(archive) as package:
        infos = package.infolist()
        faults = builder_faults(package, infos)
    names = [info.filename for info in infos if not info.is_dir()]
    tops = {name.split("/", 1)[0] for name in names}
    if len(tops) != 1:
        faults.append(f"{len(tops)} folders at the top, not one: {sorted(tops)}")
    for name in names:
        parts = name.split("/")[1:]
        if len(parts) != 3 or parts[0] != parts[2] or not re.fullmatch(r"[0-9A-F]+", parts[1]):
            faults.append(f"{name} is not laid out as NAME/KEY/NAME")
    for fault in faults:
        print(f"{archive}: {fault}")
    if not faults:
        print(f"{archive}: {len(names)} files, each under NAME/KEY/NAME; entries in order, one time stamp, no "
              "owners or extra fields")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    if sys.argv[1] == "--symbols":
        sys.exit(check_symbols(sys.argv[2]))
    sys.exit(main(*sys.argv[1:]))
