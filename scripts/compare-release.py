#!/usr/bin/env python3
"""Checks a signed release archive against an unsigned one built from the same commit (your own rebuild:
bash scripts/release.sh without a certificate), file by file:

  python3 scripts/compare-release.py SIGNED.zip UNSIGNED.zip [--ca ROOT.pem]

  - both hold the same files, under the same folder;
  - every PE file (.dll, .exe) of the signed archive is signed, and with its signature removed (osslsigncode remove-signature), is the
    unsigned file byte for byte; with --ca, its signature must also verify to that root certificate
    (osslsigncode verify -CAfile);
  - every other file is the same bytes, but the bill of materials (bom.cdx.json): the signed archive's holds
    the signed files' hashes, so each bill must list exactly its own archive's files with their SHA-256, and
    the two must agree in everything else.

Prints what it found for each file and exits with 1 if anything differs. Needs osslsigncode (Debian's
package) and Python 3 alone.
"""

import argparse
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

BOM = "bom.cdx.json"


def certificate_table(image):
    """(offset, size) of a PE image's certificate table (its Authenticode signatures), or None; None also for
    what is no PE image."""
    if image[:2] != b"MZ" or len(image) < 0x40:
        return None
    header = struct.unpack_from("<I", image, 0x3C)[0]
    if image[header:header + 4] != b"PE\0\0":
        return None
    optional = header + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    offset, size = struct.unpack_from("<II", image, directories + 4 * 8)
    return (offset, size) if size else None


def entries(archive):
    with zipfile.ZipFile(archive) as package:
        found = {info.filename: package.read(info) for info in package.infolist() if not info.is_dir()}
    tops = {name.split("/", 1)[0] for name in found}
    if len(tops) != 1:
        raise SystemExit(f"{archive}: {len(tops)} folders at the top, not one")
    top = tops.pop()
    return top, {name[len(top) + 1:]: content for name, content in found.items()}


def osslsigncode(*arguments):
    tool = shutil.which("osslsigncode")
    if not tool:
        raise SystemExit("osslsigncode is not installed (apt-get install osslsigncode)")
    return subprocess.run([tool, *arguments], capture_output=True, text=True)


def bill_without_hashes(bill):
    """The bill of materials without what signing changes: the files' hashes, the serial number made from
    the content, and whether it is signed."""
    bill = json.loads(json.dumps(bill))
    bill.pop("serialNumber", None)
    for component in bill.get("components", []):
        if component.get("type") == "file":
            component.pop("hashes", None)
    ours = bill.get("metadata", {}).get("component", {})
    ours["properties"] = [item for item in ours.get("properties", []) if item.get("name") != "platformhelpers:signed"]
    return bill


def listed_hashes(bill):
    return {component["name"]: {item["alg"]: item["content"] for item in component.get("hashes", [])}
            for component in bill.get("components", []) if component.get("type") == "file"}


def check_bill(label, bill, files):
    """What is wrong with a bill of materials against the files of its own archive."""
    faults = []
    listed = listed_hashes(bill)
    others = {name: content for name, content in files.items() if name != BOM}
    for name in sorted(set(others) - set(listed)):
        faults.append(f"{label} {BOM} does not list {name}")
    for name in sorted(set(listed) - set(others)):
        faults.append(f"{label} {BOM} lists {name}, which its archive has not")
    for name in sorted(set(listed) & set(others)):
        if listed[name].get("SHA-256") != hashlib.sha256(others[name]).hexdigest():
            faults.append(f"{label} {BOM} gives {name} another SHA-256 than the file's")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("signed")
    parser.add_argument("unsigned")
    parser.add_argument("--ca", help="the root certificate (PEM) the signatures must verify to")
    arguments = parser.parse_args()

    signed_top, signed = entries(arguments.signed)
    unsigned_top, unsigned = entries(arguments.unsigned)
    faults = []
    if signed_top != unsigned_top:
        faults.append(f"the archives' folders differ: {signed_top} and {unsigned_top}")
    for name in sorted(set(unsigned) - set(signed)):
        faults.append(f"{name}: in the unsigned archive only")
    for name in sorted(set(signed) - set(unsigned)):
        faults.append(f"{name}: in the signed archive only")

    work = tempfile.mkdtemp(prefix="compare-release-")
    counts = {"signed": 0, "same": 0}
    try:
        for name in sorted(set(signed) & set(unsigned)):
            if name == BOM:
                continue
            content = signed[name]
            if certificate_table(content) is None:
                if name.lower().endswith((".dll", ".exe")):
                    faults.append(f"{name}: not signed")
                elif content == unsigned[name]:
                    counts["same"] += 1
                    print(f"same bytes:                     {name}")
                else:
                    faults.append(f"{name}: differs")
                continue
            path = os.path.join(work, "signed")
            stripped = os.path.join(work, "stripped")
            with open(path, "wb") as output:
                output.write(content)
            if arguments.ca:
                verified = osslsigncode("verify", "-CAfile", arguments.ca, "-in", path)
                if verified.returncode != 0:
                    faults.append(f"{name}: its signature does not verify to {arguments.ca}")
            if os.path.exists(stripped):
                os.remove(stripped)
            removed = osslsigncode("remove-signature", "-in", path, "-out", stripped)
            if removed.returncode != 0:
                faults.append(f"{name}: osslsigncode cannot remove its signature: {removed.stdout.strip()}")
                continue
            with open(stripped, "rb") as source:
                if source.read() == unsigned[name]:
                    counts["signed"] += 1
                    print(f"signed; without its signature the same bytes: {name}")
                else:
                    faults.append(f"{name}: with its signature removed, not the unsigned file")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    bills = {}
    for label, files in (("signed", signed), ("unsigned", unsigned)):
        if BOM not in files:
            faults.append(f"the {label} archive has no {BOM}")
            continue
        bills[label] = json.loads(files[BOM])
        faults += check_bill(f"the {label} archive's", bills[label], files)
    if len(bills) == 2:
        if bill_without_hashes(bills["signed"]) != bill_without_hashes(bills["unsigned"]):
            faults.append(f"the two {BOM} differ in more than the signed files' hashes")
        else:
            print(f"{BOM}: each lists its own archive's files with their SHA-256, and they agree in all else")

    for fault in faults:
        print(f"DIFFERS: {fault}")
    print(f"{arguments.signed} against {arguments.unsigned}: {counts['signed']} signed files the same once "
          f"unsigned, {counts['same']} files the same bytes, {len(faults)} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
