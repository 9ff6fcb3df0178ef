#!/usr/bin/env python3
"""Writes the third-party notices of a Windows build: which of the files it ships are, or contain, other
projects' work, where each comes from, and that work's licences and notices in full.

  third_party_notices.py --output FOLDER --build BUILD --title TEXT --pdbutil LLVM_PDBUTIL
                         [--components FILE] [--module SHIPPED=PDB]... [--redistributed SHIPPED=FILE]...

  --module SHIPPED=PDB        a module of ours (SHIPPED is its path in the package) and its PDB: the PDB's
                              module list names every object and library the linker put into it, so what of
                              it is not ours is read from there, not from a list kept by hand
  --redistributed SHIPPED=FILE  a file of the toolchain shipped as SHIPPED (FILE is where it comes from)
  --components FILE           also writes FILE, the same findings for the bill of materials (JSON): each
                              third-party piece (PIECES), what it is, its licence as an SPDX expression, its
                              Debian package and source package, and the files it is shipped as or linked into

Paths in a PDB are the linker's, relative to BUILD where they are not absolute. A file is another project's
when a Debian package installed it (dpkg knows it), or when it lies in a sysroot built from a Debian source
package, which says so in SYSROOT/share/licenses/NAME/debian-source (the package and its version) beside that
package's Debian copyright file. Any other file built in BUILD is ours; anything else stops with an error, so
that nothing ships without its licence.

Every third-party file must also be a piece that PIECES names, with its licence as an SPDX expression (read
from Debian's copyright file of its source package); one that is not stops with an error too.

Writes, in FOLDER (emptied first): THIRD-PARTY-NOTICES.txt, the index; third-party/SOURCE/copyright, Debian's
copyright file of each source package; third-party/common-licenses/NAME, every licence text those files name
by its place on a Debian system (/usr/share/common-licenses/NAME), which the files themselves leave out.
"""

import argparse
import collections
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys

COMMON_LICENSES = "/usr/share/common-licenses"

# What each third-party file we ship or link is, and its licence as an SPDX expression, by the Debian source
# package it comes from and its file name (the first row that matches names it). Read from Debian's copyright
# file of each source package (in the package's third-party/): gcc-mingw-w64's says the runtime libraries are
# under the GPL 3 or later with the GCC Runtime Library Exception 3.1; mingw-w64's gives the tree ZPL-2.1
# ("Files: *"), its start-up code (mingw-w64-crt/crt/*) and much of its runtime to the public domain, its own
# printf (stdio/mingw_pformat.*, libmingwex) Keith Marshall's licence with Lucent's gdtoa, and winpthreads the
# Expat (MIT) licence with a BSD-3-Clause header and file. Licences without an SPDX identifier are written
# LicenseRef-<Debian's short name>; their texts are in that copyright file.
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"
PIECES = (
    # (source package, file names, the piece, what it is, licence)
    ("gcc-mingw-w64", ("libstdc++-6.dll", "libstdc++.dll.a", "libstdc++.a"), "libstdc++",
     "GCC's C++ standard library (GCC 12, posix threads)", GCC_RUNTIME),
    ("gcc-mingw-w64", ("libgcc_s_seh-1.dll", "libgcc_s.a", "libgcc.a", "libgcc_eh.a"), "libgcc",
     "GCC's support library: unwinding, and the routines compiled code calls", GCC_RUNTIME),
    ("mingw-w64", ("libwinpthread-1.dll", "libwinpthread.a", "libwinpthread.dll.a"), "winpthreads",
     "mingw-w64's POSIX threads library, which libstdc++ uses", "MIT AND BSD-3-Clause"),
    ("mingw-w64", ("libmingwex.a",), "mingw-w64-runtime-extensions",
     "mingw-w64's extensions of the C runtime (its own printf and the functions Windows' C runtimes lack)",
     "ZPL-2.1 AND LicenseRef-public-domain AND LicenseRef-Keith-Marshall AND LicenseRef-Lucent"),
    ("mingw-w64", ("crt*.o", "dllcrt*.o", "libmingw32.a", "lib*.a"), "mingw-w64-runtime",
     "mingw-w64's start-up code, C runtime glue and import libraries of Windows' DLLs",
     "ZPL-2.1 AND LicenseRef-public-domain"),
)


def piece_of(source, name):
    """(the piece, what it is, licence) of a third-party file NAME from the Debian source package SOURCE."""
    for row_source, patterns, piece, description, licence in PIECES:
        if row_source == source and any(fnmatch.fnmatchcase(name, pattern) for pattern in patterns):
            return piece, description, licence
    fail(f"{name} (from the Debian source package {source}) is no piece that PIECES names: read its licence in "
         "Debian's copyright file and add it there")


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

    def __init__(self, source, source_version, copyright_file, binary=None, binary_version=None, architecture=None):
        self.source = source
        self.source_version = source_version
        self.copyright_file = copyright_file
        self.binary = binary
        self.binary_version = binary_version
        self.architecture = architecture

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
            fields = run(["dpkg-query", "-W", "-f=${source:Package}\t${source:Version}\t${Version}\t${Architecture}",
                          package])
            source, source_version, version, architecture = fields.split("\t")
            copyright_file = os.path.realpath(f"/usr/share/doc/{package.split(':')[0]}/copyright")
            if not os.path.isfile(copyright_file):
                fail(f"{path} is from {package}, which has no /usr/share/doc/{package}/copyright")
            return Origin(source, source_version, copyright_file, package.split(":")[0], version, architecture)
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
    parser.add_argument("--components")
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
    if arguments.components:
        write_components(arguments.components, sources, redistributed, linked, copyright_of)


def write_components(path, sources, redistributed, linked, copyright_of):
    """The bill of materials' view of the same findings: one entry per piece and Debian package, with the
    files it is shipped as and the files of ours it is linked into."""
    pieces = {}  # (piece, origin key) -> entry

    def entry(key, name):
        origin = sources[key]
        piece, description, licence = piece_of(origin.source, name)
        found = pieces.get((piece, key))
        if not found:
            found = pieces[(piece, key)] = {
                "name": piece, "description": description, "licence": licence,
                "package": origin.binary, "package_version": origin.binary_version,
                "architecture": origin.architecture, "source": origin.source,
                "source_version": origin.source_version, "copyright": copyright_of[key],
                "shipped": [], "linked": {}}
        return found

    for key, names in redistributed.items():
        for shipped in names:
            entry(key, os.path.basename(shipped))["shipped"].append(shipped)
    for module, keys in linked.items():
        for key, names in keys.items():
            for name in names:
                entry(key, name)["linked"].setdefault(module, []).append(name)
    result = []
    for _, found in sorted(pieces.items(), key=lambda item: (item[0][0], item[0][1])):
        found["shipped"].sort()
        found["linked"] = {module: sorted(names) for module, names in sorted(found["linked"].items())}
        result.append(found)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as output:
        json.dump({"pieces": result}, output, indent=1, sort_keys=True)
        output.write("\n")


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
