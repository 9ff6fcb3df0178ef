#!/usr/bin/env python3
"""The bill of materials of a release archive, CycloneDX 1.6 JSON, written by cmake/release_archive.py into the
install tree as bom.cdx.json once every other file is final (signed, where the release is signed):

  - metadata: the time of the sources (the archive's one time stamp, never the clock), and our component,
    PlatformHelpers, with its version and licence (MIT) and the flavour;
  - a component of type "file" for every other file of the archive, by its path in the archive's folder,
    with its SHA-256;
  - a component for each third-party piece that cmake/third_party_notices.py traced (components.json): what
    it is, its licence as an SPDX expression, the Debian package it comes from (purl) and its Debian source
    package (pedigree), and how it relates to our files: the files it is shipped as, beside our modules, and
    the modules of ours it is linked into (evidence.occurrences, and the properties platformhelpers:shipped-as
    and platformhelpers:linked-into);
  - dependencies: our component on every piece, each module of ours on the pieces linked into it.

Reproducible as the rest: no time but the sources', and the serial number a UUID made from the content
(UUID 5 of the document without it), so the same files give the same bill byte for byte.
"""

import hashlib
import json
import os
import time
import urllib.parse
import uuid

NAME = "bom.cdx.json"
# The namespace of the serial numbers' name-based UUIDs: UUID 5 of the project's name in the URL namespace.
SERIAL_NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "PlatformHelpers bill of materials")
OUR_LICENCE = "MIT"


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as content:
        for block in iter(lambda: content.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def distribution():
    """The Debian release the packages are of (purl's distro qualifier), from /etc/os-release."""
    try:
        for line in open("/etc/os-release", encoding="utf-8"):
            key, _, value = line.strip().partition("=")
            if key == "VERSION_CODENAME" and value:
                return value.strip('"')
    except OSError:
        pass
    return None


def purl(name, version, qualifiers):
    quote = lambda text: urllib.parse.quote(text, safe="")
    query = "&".join(f"{key}={quote(value)}" for key, value in sorted(qualifiers.items()) if value)
    return f"pkg:deb/debian/{quote(name)}@{quote(version)}" + (f"?{query}" if query else "")


def piece_component(piece, distro):
    """The CycloneDX component of one third-party piece of components.json."""
    source = {"type": "library", "name": piece["source"], "version": piece["source_version"],
              "purl": purl(piece["source"], piece["source_version"], {"arch": "source"}),
              "description": f"the Debian source package {piece['source']} {piece['source_version']}"}
    if piece["package"]:
        reference = f"{piece['name']}@{piece['package']}"
        origin = (f"from the Debian package {piece['package']} {piece['package_version']} (Debian source package "
                  f"{piece['source']} {piece['source_version']})")
        identity = purl(piece["package"], piece["package_version"], {"arch": piece["architecture"], "distro": distro})
        version = piece["package_version"]
    else:  # built from a Debian source package (the ARM64 sysroot)
        reference = f"{piece['name']}@{piece['source']}"
        origin = f"built from the Debian source package {piece['source']} {piece['source_version']}"
        identity = source["purl"]
        version = piece["source_version"]
    occurrences, properties = [], []
    for shipped in piece["shipped"]:
        occurrences.append({"location": shipped, "additionalContext": "shipped beside our modules as this file"})
        properties.append({"name": "platformhelpers:shipped-as", "value": shipped})
    for module, names in piece["linked"].items():
        occurrences.append({"location": module, "additionalContext": "linked into this file of ours: " + ", ".join(names)})
        properties.append({"name": "platformhelpers:linked-into", "value": f"{module}: {', '.join(names)}"})
    properties.append({"name": "platformhelpers:licence-and-notices", "value": piece["copyright"]})
    return {
        "type": "library",
        "bom-ref": reference,
        "name": piece["name"],
        "version": version,
        "description": f"{piece['description']}; {origin}",
        "licenses": [{"expression": piece["licence"]}],
        "purl": identity,
        "pedigree": {"ancestors": [source]},
        "evidence": {"occurrences": occurrences},
        "properties": properties,
    }


def document(tree, archive_name, version, flavour, signed, pieces, when):
    files = []
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(folder, name)
            entry = os.path.relpath(path, tree).replace(os.sep, "/")
            if entry != NAME:
                files.append((entry, path))
    file_components = [{"type": "file", "bom-ref": f"file:{entry}", "name": entry,
                        "hashes": [{"alg": "SHA-256", "content": sha256(path)}]}
                       for entry, path in sorted(files, key=lambda item: item[0].encode("utf-8"))]
    distro = distribution()
    third_party = [piece_component(piece, distro) for piece in pieces]
    ours = {
        "type": "library",
        "bom-ref": "PlatformHelpers",
        "name": "PlatformHelpers",
        "version": version,
        "description": f"PlatformHelpers {version} for Windows, {flavour}: {archive_name}",
        "supplier": {"name": "Brivel"},
        "licenses": [{"license": {"id": OUR_LICENCE}}],
        "properties": [{"name": "platformhelpers:flavour", "value": flavour},
                       {"name": "platformhelpers:signed", "value": "yes" if signed else "no"}],
    }
    linked = {}
    for piece, component in zip(pieces, third_party):
        for module in piece["linked"]:
            linked.setdefault(f"file:{module}", []).append(component["bom-ref"])
    dependencies = [{"ref": "PlatformHelpers", "dependsOn": sorted(component["bom-ref"] for component in third_party)}]
    dependencies += [{"ref": module, "dependsOn": sorted(references)} for module, references in sorted(linked.items())]
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", when),
            "component": ours,
        },
        "components": file_components + third_party,
        "dependencies": dependencies,
    }
    content = json.dumps(bom, sort_keys=True, ensure_ascii=False).encode("utf-8")
    bom["serialNumber"] = f"urn:uuid:{uuid.uuid5(SERIAL_NAMESPACE, hashlib.sha256(content).hexdigest())}"
    return bom


def write(tree, archive_name, version, flavour, signed, components_file, when):
    """Writes TREE/bom.cdx.json; WHEN is the archive's time stamp (a time.struct_time in UTC)."""
    pieces = []
    if components_file:
        with open(components_file, encoding="utf-8") as source:
            pieces = json.load(source)["pieces"]
    bom = document(tree, archive_name, version, flavour, signed, pieces, when)
    with open(os.path.join(tree, NAME), "w", encoding="utf-8", newline="\n") as output:
        json.dump(bom, output, indent=2, ensure_ascii=False)
        output.write("\n")
    return len(bom["components"])
