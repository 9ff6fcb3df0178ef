#!/usr/bin/env python3
"""check_bom.py NODE VALIDATOR ARCHIVE...

Checks the bill of materials in each release archive (its folder's bom.cdx.json):
  - the CycloneDX library's strict JSON validation accepts it (NODE runs VALIDATOR, validate_bom.mjs);
  - it lists exactly the archive's other files, each once, with the SHA-256 of the bytes the archive holds;
  - our component: PlatformHelpers, the version the archive's name gives, licence MIT;
  - each third-party component says what it is, has a licence as an SPDX expression, its Debian package
    (purl) and source package (pedigree), and relates to files of the archive (evidence.occurrences, each
    shipped as or linked into a file the archive has);
  - its time is the archive's one time stamp, and its serial number a UUID.
Names each fault and exits with 1 if there is any.
"""

import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

BOM = "bom.cdx.json"
SPDX_EXPRESSION = re.compile(r"^[A-Za-z0-9.+-]+( (AND|OR|WITH) [A-Za-z0-9.+-]+)*$")


def check(archive, bill, files, stamp):
    faults = []
    listed = {}
    for component in bill.get("components", []):
        if component.get("type") != "file":
            continue
        name = component.get("name")
        if name in listed:
            faults.append(f"{name} is listed twice")
        listed[name] = {item.get("alg"): item.get("content") for item in component.get("hashes", [])}
    for name in sorted(set(files) - set(listed)):
        faults.append(f"{name}, a file of the archive, is not listed")
    for name in sorted(set(listed) - set(files)):
        faults.append(f"{name} is listed, but the archive has no such file")
    for name in sorted(set(files) & set(listed)):
        if listed[name].get("SHA-256") != hashlib.sha256(files[name]).hexdigest():
            faults.append(f"{name} is listed with another SHA-256 than its bytes'")

    version = re.match(r"PlatformHelpers-([0-9.]+)-", os.path.basename(archive))
    ours = bill.get("metadata", {}).get("component", {})
    licences = [item.get("license", {}).get("id") for item in ours.get("licenses", [])]
    if ours.get("name") != "PlatformHelpers" or not version or ours.get("version") != version.group(1) \
            or licences != ["MIT"]:
        faults.append(f"our component is not PlatformHelpers {version and version.group(1)} under MIT: "
                      f"{ours.get('name')} {ours.get('version')} {licences}")

    third_party = [component for component in bill.get("components", []) if component.get("type") != "file"]
    for component in third_party:
        name = component.get("bom-ref", component.get("name"))
        expressions = [item.get("expression", "") for item in component.get("licenses", [])]
        if len(expressions) != 1 or not SPDX_EXPRESSION.match(expressions[0]):
            faults.append(f"{name}: no licence as one SPDX expression: {component.get('licenses')}")
        if not component.get("description") or not component.get("version"):
            faults.append(f"{name}: does not say what it is, or its version")
        if not str(component.get("purl", "")).startswith("pkg:deb/debian/"):
            faults.append(f"{name}: no Debian package: purl {component.get('purl')}")
        ancestors = component.get("pedigree", {}).get("ancestors", [])
        if not any("arch=source" in ancestor.get("purl", "") and ancestor.get("version") for ancestor in ancestors):
            faults.append(f"{name}: no Debian source package and version among its ancestors")
        occurrences = component.get("evidence", {}).get("occurrences", [])
        if not occurrences:
            faults.append(f"{name}: relates to no file (evidence.occurrences)")
        for occurrence in occurrences:
            context = occurrence.get("additionalContext", "")
            if occurrence.get("location") not in files or not re.match(r"(shipped beside|linked into)", context):
                faults.append(f"{name}: an occurrence that is not a file of the archive shipped or linked: {occurrence}")
    if not third_party:
        faults.append("no third-party component")

    when = "%04d-%02d-%02dT%02d:%02d:%02dZ" % stamp
    if bill.get("metadata", {}).get("timestamp") != when:
        faults.append(f"its time {bill.get('metadata', {}).get('timestamp')} is not the archive's, {when}")
    if not re.match(r"^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$", bill.get("serialNumber", "")):
        faults.append(f"the serial number {bill.get('serialNumber')} is no UUID")
    return faults, len(listed), len(third_party)


def main(node, validator, archives):
    failed = 0
    with tempfile.TemporaryDirectory(prefix="check-bom-") as work:
        for archive in archives:
            with zipfile.ZipFile(archive) as package:
                infos = [info for info in package.infolist() if not info.is_dir()]
                top = infos[0].filename.split("/", 1)[0] + "/"
                files = {info.filename[len(top):]: package.read(info) for info in infos}
                stamp = infos[0].date_time
            if BOM not in files:
                print(f"{archive}: FAIL: no {BOM}")
                failed += 1
                continue
            path = os.path.join(work, os.path.basename(archive) + ".json")
            with open(path, "wb") as output:
                output.write(files[BOM])
            validation = subprocess.run([node, validator, path], capture_output=True, text=True)
            print(validation.stdout.strip().replace(path, f"{archive}:{BOM}"))
            faults = [] if validation.returncode == 0 else ["the strict CycloneDX validation refuses it"]
            more, listed, third_party = check(archive, json.loads(files[BOM]), {name: content for name, content in
                                                                                 files.items() if name != BOM}, stamp)
            faults += more
            for fault in faults:
                print(f"{archive}: FAIL: {fault}")
            if not faults:
                print(f"{archive}: {BOM} lists the {listed} other files with their SHA-256, our component and "
                      f"{third_party} third-party components, each with its licence, packages and files")
            failed += 1 if faults else 0
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
