#!/usr/bin/env python3
"""Writes the PE checksum of a module into its optional header, as Windows' own binaries carry it, after the
last step that changes the module's bytes (the link, then the removal of the toolchain's DWARF).

  pe_checksum.py FILE...

Windows checks the field only for drivers and a few system DLLs, but Authenticode tools keep it: osslsigncode
sets it when it signs a file and recomputes it when it removes a signature, so a module that carried 0 would
differ from itself in those four bytes once signed and unsigned again. With the checksum in place, a signed
module with its signature removed is the module as built, byte for byte.

The checksum is pefile's (Debian's python3-pefile: run by Debian's /usr/bin/python3); only the four bytes of
the field are written.
"""

import struct
import sys

import pefile

CHECKSUM_OFFSET = 0x40  # in the optional header, PE32 and PE32+ alike


def write_checksum(path):
    image = pefile.PE(path, fast_load=True)
    checksum = image.generate_checksum()
    offset = image.OPTIONAL_HEADER.get_file_offset() + CHECKSUM_OFFSET
    image.close()
    with open(path, "r+b") as module:
        module.seek(offset)
        module.write(struct.pack("<I", checksum))
    return checksum


def main(paths):
    if not paths:
        raise SystemExit(__doc__)
    for path in paths:
        write_checksum(path)


if __name__ == "__main__":
    main(sys.argv[1:])
