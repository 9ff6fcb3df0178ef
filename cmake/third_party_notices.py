#!/usr/bin/env python3
"""Writes the third-party notices of a Windows build: which of the files it ships are, or contain, other
projects' work, where each comes from, and that work's licences and notices in full.

  third_party_notices.py --output FOLDER --build BUILD --title TEXT --pdbutil LLVM_PDBUTIL
                         [--module SHIPPED=PDB]... [--redistributed SHIPPED=FILE]...

  --module SHIPPED=PDB        a module of ours (SHIPPED is its path in the package) and its PDB: the PDB's
                              module list names every object and library the linker put into it, so what of
                              it is not ours is read from there, not from a list kept by hand
  --redistributed SHIPPED=FILE  a file of the toolchain shipped as SHIPPED (FILE is where it comes from)

Paths in a PDB are the linker's, relative to BUILD where they are not absolute. A file is another project's
when a Debian package installed it (dpkg knows it), or when it lies in a sysroot built from a Debian source
package, which says so in SYSROOT/share/licenses/NAME/debian-source (the package and its version) beside that
package's Debian copyright file. Any other file built in BUILD is ours; anything else stops with an error, so
that nothing ships without its licence.

Writes, in FOLDER (emptied first): THIRD-PARTY-NOTICES.txt, the index; third-party/SOURCE/copyright, Debian's
copyright file of each source package; third-party/common-licenses/NAME, every licence text those files name
by its place on a Debian system (/usr/share/common-licenses/NAME), which the files themselves leave out.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys

COMMON_LICENSES = "/usr/share/common-licenses"


def fail(message):
    raise SystemExit(f"third_party_notices: error: {message}")


def run(command):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True).stdout
    except FileNotFoundError:
        fail(f"{command[0]} not found")
    except subprocess.CalledProcessError as error:
        fail(f"{' '.join(command)} failed: {error.stderr.strip()}")


class Origin:
    """Where a third-party file comes from: a Debian source package, and its copyright file."""

    def __init__(self, source, source_version, copyright_file, binary=None, binary_version=None):
        self.source = source
        self.source_version = source_version
        self.copyright_file = copyright_file
        self.binary = binary
        self.binary_version = binary_version

    def describe(self):
        source = f"Debian source package {self.source} {self.source_version}"
        if self.binary:
            return f"from the Debian package {self.binary} {self.binary_version} ({source})"
        return f"built from the {source}"


def dpkg_owner(path):
    """The Debian binary package that installed PATH, or None."""
    try:
        output = subprocess.run(["dpkg-query", "-S", path], check=True, capture_output=True, text=True).stdout
    except FileNotFoundError:
        fail("dpkg-query not found: the notices are taken from the Debian packages of the toolchain")
    except subprocess.CalledProcessError:
        return None
    for line in output.splitlines():
        package, _, owned = line.partition(": ")
        if owned.strip() == path and "diversion" not in package:
            return package.split(",")[0].strip()
    return None


def debian_origin(path):
    real = os.path.realpath(path)
    for candidate in dict.fromkeys([path, real]):
        package = dpkg_owner(candidate)
        if package:
            fields = run(["dpkg-query", "-W", "-f=${source:Package}\t${source:Version}\t${Version}", package])
            source, source_version, version = fields.split("\t")
            copyright_file = os.path.realpath(f"/usr/share/doc/{package.split(':')[0]}/copyright")
            if not os.path.isfile(copyright_file):
                fail(f"{path} is from {package}, which has no /usr/share/doc/{package}/copyright")
            return Origin(source, source_version, copyright_file, package.split(":")[0], version)
    # A sysroot built from a Debian source package records it beside the package's copyright file.
    folder = os.path.dirname(real)
    while folder != os.path.dirname(folder):
        licenses = os.path.join(folder, "share", "licenses")
        if os.path.isdir(licenses):
            for name in sorted(os.listdir(licenses)):
                record = os.path.join(licenses, name, "debian-source")
                copyright_file = os.path.join(licenses, name, "copyright")
                if os.path.isfile(record) and os.path.isfile(copyright_file):
                    source, source_version = open(record, encoding="utf-8").read().split()
                    return Origin(source, source_version, copyright_file)
        folder = os.path.dirname(folder)
    return None


def linked_files(pdbutil, pdb, build):
    """The objects and libraries the linker put into the module of PDB, by real path."""
    found = set()
    for line in run([pdbutil, "dump", "--modules", pdb]).splitlines():
        match = re.match(r"\s*Obj: `(.*)`:?\s*$", line)
        if not match or not match.group(1):
            continue
        name = match.group(1).replace("\\", "/")
        if name.startswith("* ") or name.startswith("internal "):  # the linker's own module, resources
            continue
        found.add(os.path.realpath(os.path.join(build, name)))
    return found


def common_licenses(copyright_file):
    """The texts in /usr/share/common-licenses that a copyright file names: {name as named: real file}."""
    text = open(copyright_file, encoding="utf-8", errors="replace").read()
    named = {}
    for name in re.findall(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9+_.-]*[A-Za-z0-9+_-])", text):
        path = os.path.join(COMMON_LICENSES, name)
        if not os.path.isfile(path):
            fail(f"{copyright_file} names {path}, which this machine has not")
        named[name] = os.path.realpath(path)
    return named


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--title", required=True)
    parser.add_argument("--pdbutil", required=True)
    parser.add_argument("--module", action="append", default=[])
    parser.add_argument("--redistributed", action="append", default=[])
    arguments = parser.parse_args()
    build = os.path.realpath(arguments.build)

    origins = {}  # real path -> Origin

    def origin_of(path):
        if path not in origins:
            origins[path] = debian_origin(path)
        return origins[path]

    redistributed = collections.defaultdict(list)  # origin key -> [shipped name]
    linked = collections.defaultdict(lambda: collections.defaultdict(set))  # shipped module -> key -> names
    sources = {}  # origin key -> Origin
    for pair in arguments.redistributed:
        shipped, _, path = pair.partition("=")
        origin = origin_of(os.path.realpath(path))
        if not origin:
            fail(f"{path}, shipped as {shipped}, is from no Debian package, nor a sysroot built from one")
        key = (origin.source, origin.binary or "")
        sources[key] = origin
        redistributed[key].append(shipped)
    for pair in arguments.module:
        shipped, _, pdb = pair.partition("=")
        for path in linked_files(arguments.pdbutil, pdb, build):
            origin = origin_of(path)
            if not origin and path.startswith(build + os.sep):
                continue  # ours: built here
            if not origin:
                fail(f"{path}, linked into {shipped}, is not ours, and neither a Debian package nor a sysroot "
                     "built from one names its licence")
            key = (origin.source, origin.binary or "")
            sources[key] = origin
            linked[shipped][key].add(os.path.basename(path))

    output = os.path.abspath(arguments.output)
    shutil.rmtree(output, ignore_errors=True)
    folder = os.path.join(output, "third-party")
    os.makedirs(os.path.join(folder, "common-licenses"))

    # One copyright file per source package (its binary packages carry the same one).
    copyright_of = {}  # origin key -> path in the package
    written = {}  # source -> content
    licenses = {}  # real file -> names it is named by
    for key, origin in sorted(sources.items()):
        content = open(origin.copyright_file, "rb").read()
        place = f"third-party/{origin.source}/copyright"
        if written.get(origin.source, content) != content:
            place = f"third-party/{origin.source}/{origin.binary}.copyright"
        written.setdefault(origin.source, content)
        os.makedirs(os.path.join(output, os.path.dirname(place)), exist_ok=True)
        with open(os.path.join(output, place), "wb") as target:
            target.write(content)
        copyright_of[key] = place
        for name, real in common_licenses(origin.copyright_file).items():
            licenses.setdefault(real, set()).add(name)

    lines = [arguments.title + ": third-party software", ""]
    lines += wrap("PlatformHelpers itself is under the MIT License (LICENSE.txt). Some files of this package "
                  "are, or contain, the work of other projects, each under its own licence. Each comes from a "
                  "Debian package of the toolchain the package was built with, named below with its Debian "
                  "source package, whose source (apt-get source NAME=VERSION) is the corresponding source. "
                  "Debian's copyright file of each source package, with its licences and notices in full, is "
                  "in third-party/.")
    if redistributed:
        lines += ["", "Shipped as the toolchain has them, with only their symbols and debug information removed:", ""]
        for key in sorted(redistributed):
            for shipped in sorted(redistributed[key]):
                lines.append(f"  {shipped}")
            lines.append(f"      {sources[key].describe()}")
            lines.append(f"      licence and notices: {copyright_of[key]}")
            lines.append("")
        lines.pop()
    if linked:
        lines += [""]
        lines += wrap("Linked into our own files (start-up code, runtime pieces and import libraries, which the "
                      "linker takes from the toolchain's libraries):")
        for shipped in sorted(linked):
            lines += ["", f"  {shipped}"]
            for key in sorted(linked[shipped]):
                names = ", ".join(sorted(linked[shipped][key]))
                lines.append(f"      {names}")
                lines.append(f"          {sources[key].describe()}")
                lines.append(f"          licence and notices: {copyright_of[key]}")
    if licenses:
        base = debian_origin(os.path.join(COMMON_LICENSES, "GPL-3"))
        lines += [""]
        lines += wrap(f"The licence texts those copyright files name by their place on a Debian system, "
                      f"{COMMON_LICENSES}/ (the Debian package {base.binary} {base.binary_version}), are in "
                      "third-party/common-licenses/:")
        lines.append("")
        for real in sorted(licenses, key=os.path.basename):
            name = os.path.basename(real)
            shutil.copyfile(real, os.path.join(folder, "common-licenses", name))
            aliases = sorted(licenses[real] - {name})
            also = f" (named there also {', '.join(aliases)})" if aliases else ""
            lines.append(f"  {name}{also}")
    with open(os.path.join(output, "THIRD-PARTY-NOTICES.txt"), "w", encoding="utf-8", newline="\n") as index:
        index.write("\n".join(lines) + "\n")


def wrap(text, width=100):
    lines, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return lines + [line]


if __name__ == "__main__":
    sys.exit(main())
