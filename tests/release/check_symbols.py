#!/usr/bin/env python3
"""check_symbols.py PDBUTIL SYMBOLIZER STORE ARCHIVE...

Checks a symbol store (a folder laid out by cmake/symbol_store.py, or the symbol archive) as a debugger or a
crash-report service uses one, for every module of ours in each release ARCHIVE (the .dll and .exe files
whose debug directory names a PDB):
  - reads the module's CodeView record (the PDB's GUID and age) and headers (TimeDateStamp, SizeOfImage)
    with pefile, from the module alone, taken out of the archive into a folder of its own, without its PDB;
  - finds NAME.pdb/<GUID><age>/NAME.pdb and NAME.dll/<TimeDateStamp><SizeOfImage>/NAME.dll in the store by
    those keys alone (never the PDB the archive or the build has beside the module);
  - the binary found is the module (with its signature removed, where the archive's is signed);
  - the PDB found is the module's by its own record: llvm-pdbutil dump --summary gives the same GUID and age;
  - for a DLL, the binary and PDB found, copied together into a folder of their own, symbolize an address
    inside each export with llvm-symbolizer to the export's own function (the outermost frame) and its
    source file (EXPORT_SOURCES).
Names each fault and exits with 1 if there is any. Run by Debian's /usr/bin/python3 (pefile).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import pefile

# Where each export is defined.
EXPORT_SOURCES = {
    "IsRunningWin11": "PlatformHelpers.cpp",
    "BrushContinuous": "KnownSimpleHapticsControllerWaveformsHelper.cpp",
    "EraserContinuous": "KnownSimpleHapticsControllerWaveformsHelper.cpp",
    "GalaxyPenContinuous": "KnownSimpleHapticsControllerWaveformsHelper.cpp",
    "InkContinuous": "KnownSimpleHapticsControllerWaveformsHelper.cpp",
    "MarkerContinuous": "KnownSimpleHapticsControllerWaveformsHelper.cpp",
    "PencilContinuous": "KnownSimpleHapticsControllerWaveformsHelper.cpp",
}


class Store:
    """A symbol store: a folder, or a zip with one folder at its top."""

    def __init__(self, place):
        self.folder = place if os.path.isdir(place) else None
        self.package = None if self.folder else zipfile.ZipFile(place)
        if self.package:
            names = [name for name in self.package.namelist() if not name.endswith("/")]
            self.top = names[0].split("/", 1)[0] + "/" if names else ""
            self.names = {name[len(self.top):] for name in names}

    def read(self, relative):
        if self.folder:
            path = os.path.join(self.folder, relative)
            return open(path, "rb").read() if os.path.isfile(path) else None
        return self.package.read(self.top + relative) if relative in self.names else None


def keys(image_bytes):
    """(PDB name, PDB key, module key, image) of a module, read with pefile; PDB name None where there is no
    CodeView record."""
    image = pefile.PE(data=image_bytes, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"],
                                              pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
    module_key = "%08X%X" % (image.FILE_HEADER.TimeDateStamp, image.OPTIONAL_HEADER.SizeOfImage)
    for entry in getattr(image, "DIRECTORY_ENTRY_DEBUG", []):
        record = entry.entry
        if entry.struct.Type == pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_CODEVIEW"] and record is not None \
                and getattr(record, "CvSignature", b"") == b"RSDS":
            guid = "%08X%04X%04X%02X%02X%s" % (record.Signature_Data1, record.Signature_Data2, record.Signature_Data3,
                                               record.Signature_Data4, record.Signature_Data5,
                                               record.Signature_Data6.hex().upper())
            name = record.PdbFileName.rstrip(b"\0").decode().replace("\\", "/").rsplit("/", 1)[-1]
            return name, guid, record.Age, module_key, image
    return None, None, None, module_key, image


def pdb_identity(pdbutil, pdb):
    summary = subprocess.run([pdbutil, "dump", "--summary", pdb], capture_output=True, text=True).stdout
    guid = re.search(r"GUID: \{([0-9A-F-]+)\}", summary)
    age = re.search(r"Age: (\d+)", summary)
    return (guid.group(1).replace("-", "") if guid else None), (int(age.group(1)) if age else None)


def unsigned(content, work):
    """The module's bytes without its Authenticode signature, where it has one."""
    image = pefile.PE(data=content, fast_load=True)
    security = image.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if not security.Size:
        return content
    signed, stripped = os.path.join(work, "signed"), os.path.join(work, "stripped")
    with open(signed, "wb") as output:
        output.write(content)
    subprocess.run(["osslsigncode", "remove-signature", "-in", signed, "-out", stripped], check=True,
                   capture_output=True)
    content = open(stripped, "rb").read()
    os.remove(signed)
    os.remove(stripped)
    return content


def symbolize(symbolizer, folder, name, addresses):
    """The outermost frame (function, file) llvm-symbolizer gives for each address, run in FOLDER, where the
    module NAME lies beside its PDB."""
    output = subprocess.run([symbolizer, f"--obj={name}", *[f"{address:#x}" for address in addresses]], cwd=folder,
                            capture_output=True, text=True, check=True).stdout
    frames = []
    for block in output.strip().split("\n\n"):
        lines = block.strip().splitlines()
        function, location = (lines[-2], lines[-1]) if len(lines) >= 2 else ("??", "??")
        frames.append((function, location.rsplit(":", 2)[0].replace("\\", "/")))
    return frames


def check_module(fault, store, pdbutil, symbolizer, label, name, content, work):
    pdb_name, guid, age, module_key, image = keys(content)
    if not pdb_name:
        return False
    pdb_path = f"{pdb_name}/{guid}{age:X}/{pdb_name}"
    binary_path = f"{name}/{module_key}/{name}"
    pdb, binary = store.read(pdb_path), store.read(binary_path)
    if pdb is None:
        fault(f"{label}: the store has no {pdb_path}")
    if binary is None:
        fault(f"{label}: the store has no {binary_path}")
    if pdb is None or binary is None:
        return True
    if binary != unsigned(content, work):
        fault(f"{label}: {binary_path} in the store is not this module")
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, name), "wb") as output:
        output.write(binary)
    with open(os.path.join(folder, pdb_name), "wb") as output:
        output.write(pdb)
    found_guid, found_age = pdb_identity(pdbutil, os.path.join(folder, pdb_name))
    if (found_guid, found_age) != (guid, age):
        fault(f"{label}: the PDB found under {guid}{age:X} is {found_guid} age {found_age}, not the module's")
    named = []
    exports = getattr(image, "DIRECTORY_ENTRY_EXPORT", None)
    if name.lower().endswith(".dll"):
        symbols = [(symbol.name.decode(), symbol.address) for symbol in (exports.symbols if exports else []) if symbol.name]
        if len(symbols) != len(EXPORT_SOURCES):
            fault(f"{label}: {len(symbols)} exports, not {len(EXPORT_SOURCES)}")
        base = image.OPTIONAL_HEADER.ImageBase
        frames = symbolize(symbolizer, folder, name, [base + address + 4 for _, address in symbols])
        for (export, _), (function, source) in zip(symbols, frames):
            short = re.match(r"\?(\w+)@", export).group(1)
            expected = EXPORT_SOURCES.get(short, "?")
            if f"::{short}(" not in function or os.path.basename(source) != expected:
                fault(f"{label}: {short} symbolizes to {function} in {source}, not to {short} in {expected}")
            else:
                named.append(short)
    shutil.rmtree(folder)
    print(f"{label}: {pdb_path} (GUID and age the module's), {binary_path}"
          + (f"; {len(named)} exports symbolized to their functions and sources" if named else ""))
    return True


def main(pdbutil, symbolizer, store_place, archives):
    faults = []
    store = Store(store_place)
    checked = 0
    with tempfile.TemporaryDirectory(prefix="check-symbols-") as work:
        for archive in archives:
            with zipfile.ZipFile(archive) as package:
                for entry in package.namelist():
                    name = entry.rsplit("/", 1)[-1]
                    if not name.lower().endswith((".dll", ".exe")):
                        continue
                    label = f"{os.path.basename(archive)}:{entry.split('/', 1)[-1]}"
                    if check_module(faults.append, store, pdbutil, symbolizer, label, name, package.read(entry), work):
                        checked += 1
    if not checked:
        faults.append("no module with a PDB in the archives")
    for fault in faults:
        print(f"FAIL: {fault}")
    print(f"{store_place}: {checked} modules found by their keys, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
