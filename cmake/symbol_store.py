#!/usr/bin/env python3
"""Symbol stores, laid out as symbol servers serve them, for debuggers and crash-report services that fetch
a module's symbols and binary by keys taken from the binary:

  NAME.pdb/<GUID><age>/NAME.pdb                  the PDB, by the CodeView record of the module's debug
                                                 directory: the GUID as 32 hex digits (Data1, Data2, Data3,
                                                 then its 8 bytes) and the age in hex
  NAME.dll/<TimeDateStamp><SizeOfImage>/NAME.dll the module, by its file header's time stamp (8 hex digits)
                                                 and its optional header's SizeOfImage (hex)

The keys are read with llvm-readobj. A flavour's build lays out its own store (cmake/release_archive.py,
from the install tree before anything is signed, so the store is the same for a signed and an unsigned
release); scripts/release.sh merges every flavour's into one symbol archive, written by the rules of the
release archives (cmake/release_archive.py). The flavours' modules share their names, not their keys: a path
that two stores both hold is a collision of keys, and stops the merge.

  symbol_store.py merge ARCHIVE SOURCE_DIR STORE...   writes ARCHIVE from the STOREs (each a folder laid out
                                                      as above), one folder at its top named as ARCHIVE
"""

import os
import re
import shutil
import subprocess
import sys

import release_archive


class Collision(Exception):
    pass


def keys(readobj, module):
    """(PDB file name, PDB key, module key) of a PE module, or None where it names no PDB."""
    output = subprocess.run([readobj, "--file-headers", "--coff-debug-directory", module], check=True,
                            capture_output=True, text=True).stdout
    stamp = re.search(r"^  TimeDateStamp: .*\((0x[0-9A-Fa-f]+)\)$", output, re.MULTILINE)
    size = re.search(r"^  SizeOfImage: (\d+)$", output, re.MULTILINE)
    guid = re.search(r"PDBGUID: \(([0-9A-F ]+)\)", output)
    age = re.search(r"PDBAge: (\d+)", output)
    name = re.search(r"PDBFileName: (\S+)", output)
    if not (stamp and size):
        raise ValueError(f"{module}: llvm-readobj shows no TimeDateStamp or SizeOfImage")
    module_key = f"{int(stamp.group(1), 16):08X}{int(size.group(1)):X}"
    if not (guid and age and name):
        return None, None, module_key
    data = bytes.fromhex(guid.group(1))
    if len(data) != 16:
        raise ValueError(f"{module}: a GUID of {len(data)} bytes")
    # Data1, Data2 and Data3 are little-endian numbers in the record; the last 8 bytes are as they are.
    pdb_key = (data[3::-1].hex() + data[5:3:-1].hex() + data[7:5:-1].hex() + data[8:].hex()).upper() \
        + f"{int(age.group(1)):X}"
    return os.path.basename(name.group(1).replace("\\", "/")), pdb_key, module_key


def lay_out(readobj, store, modules):
    """Makes STORE afresh, with each module of MODULES (paths whose PDB, named by their CodeView record, lies
    beside them) and its PDB under their keys; returns the paths in the store."""
    shutil.rmtree(store, ignore_errors=True)
    placed = {}

    def place(source, name, key):
        relative = f"{name}/{key}/{name}"
        if relative in placed:
            raise Collision(f"{relative} is the key of both {placed[relative]} and {source}")
        placed[relative] = source
        os.makedirs(os.path.join(store, name, key))
        shutil.copyfile(source, os.path.join(store, relative))

    for module in modules:
        pdb_name, pdb_key, module_key = keys(readobj, module)
        if not pdb_key:
            raise ValueError(f"{module} has no CodeView record naming its PDB")
        pdb = os.path.join(os.path.dirname(module), pdb_name)
        if not os.path.isfile(pdb):
            raise ValueError(f"{module} names {pdb_name}, which is not beside it")
        place(module, os.path.basename(module), module_key)
        place(pdb, pdb_name, pdb_key)
    return sorted(placed)


def merge(archive, source_dir, stores):
    """Writes the symbol archive of STORES; a path two stores hold stops it."""
    top = os.path.basename(archive)
    top = top[:-len(".zip")] if top.endswith(".zip") else top
    files = {}
    for store in stores:
        for folder, _, names in os.walk(store):
            for name in names:
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, store).replace(os.sep, "/")
                if relative in files:
                    raise Collision(f"{relative} is in the stores {os.path.dirname(files[relative])} and {store}: "
                                    "two modules have the same key")
                files[relative] = path
    if not files:
        raise ValueError(f"no symbols in {', '.join(stores)}")
    release_archive.write_zip([(f"{top}/{relative}", path) for relative, path in files.items()], archive,
                              release_archive.stamp(source_dir))
    return len(files)


def main(arguments):
    if len(arguments) < 4 or arguments[0] != "merge":
        raise SystemExit(__doc__)
    archive, source_dir, stores = arguments[1], arguments[2], arguments[3:]
    try:
        count = merge(archive, source_dir, stores)
    except (Collision, ValueError) as error:
        with_partial = [archive, archive + ".partial"]
        for path in with_partial:
            if os.path.exists(path):
                os.remove(path)
        raise SystemExit(f"symbol_store: error: {error}")
    print(f"{archive}: {count} files, from {len(stores)} stores")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
