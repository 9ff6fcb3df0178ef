#!/usr/bin/env python3
"""Writes a release archive: a build's install tree (component "library") as a zip whose bytes depend on the
files' contents and modes alone. Entries are in sorted order, under one folder named as the archive, each
stamped with one fixed time: SOURCE_DATE_EPOCH if it is set, else the time of the commit the sources are at,
else 1980-01-01. No other times, owners or extra fields are stored (why not CPack's
ZIP: cmake/Packaging.cmake).

  release_archive.py CMAKE BUILD TREE ARCHIVE SOURCE_DIR [--components FILE] [--readobj LLVM_READOBJ
                     --symbols STORE] [--flavour NAME --version VERSION]
      installs BUILD into TREE (made afresh; its folder name is the entries' folder) with CMAKE; lays out the
      symbol store of its modules in STORE (cmake/symbol_store.py), from the files as built; signs its PE
      files where the environment names a certificate (cmake/release_signing.py), and says so where it
      names none; writes the bill of materials, TREE/bom.cdx.json (cmake/bill_of_materials.py, with the
      third-party pieces of FILE); then writes ARCHIVE.

Signing comes before the bill of materials, which holds the signed files' hashes, and both before the archive.
Whatever fails (a refused certificate, a signature osslsigncode cannot make) leaves neither ARCHIVE nor TREE
behind, so that no half-signed archive or tree is ever taken for a release.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile


def stamp(source_dir):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        try:
            epoch = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"], check=True,
                                   capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            epoch = ""
    moment = time.gmtime(int(epoch)) if epoch else None
    if not moment or moment.tm_year < 1980:
        return (1980, 1, 1, 0, 0, 0)
    # A zip entry holds its time to two seconds: an odd second is stored as the even one before it, and so
    # is it named everywhere else (the bill of materials), so that every file of the archive gives one time.
    return moment[:5] + (moment.tm_sec - moment.tm_sec % 2,)


def write_zip(files, archive, when):
    """Writes ARCHIVE from FILES, [(entry name, path)], by the rules above; WHEN is the one time stamp."""
    with zipfile.ZipFile(archive + ".partial", "w") as output:
        for entry, path in sorted(files, key=lambda item: item[0].encode("utf-8")):
            info = zipfile.ZipInfo(entry, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the modes below are read as such
            info.external_attr = (0o100755 if os.access(path, os.X_OK) else 0o100644) << 16
            with open(path, "rb") as content:
                output.writestr(info, content.read(), compresslevel=9)
    os.replace(archive + ".partial", archive)


def portable_executables(tree):
    """The PE files of a tree (modules and programs), in sorted order."""
    found = []
    for folder, _, names in os.walk(tree):
        for name in names:
            if name.lower().endswith((".dll", ".exe")):
                found.append(os.path.join(folder, name))
    return sorted(found)


def remove(*paths):
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path, ignore_errors=True)
        elif os.path.lexists(path):
            os.remove(path)


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    for name in ("cmake", "build", "tree", "archive", "source_dir"):
        parser.add_argument(name)
    parser.add_argument("--components")
    parser.add_argument("--readobj")
    parser.add_argument("--symbols")
    parser.add_argument("--flavour", default="")
    parser.add_argument("--version", default="")
    arguments = parser.parse_args()

    import bill_of_materials
    import release_signing
    import symbol_store

    tree = os.path.abspath(arguments.tree)
    archive = arguments.archive
    # What an earlier run left is never mistaken for this one's result, whatever happens below.
    remove(archive, archive + ".partial", tree)
    configuration = release_signing.Configuration(os.environ)
    try:
        with release_signing.password_file(configuration) as password:
            if configuration.wanted():
                subject = release_signing.check(configuration, password)  # before anything is built or signed
            subprocess.run([arguments.cmake, "--install", arguments.build, "--prefix", tree, "--component",
                            "library"], check=True, capture_output=True)
            modules = portable_executables(tree)
            if arguments.symbols:
                with_pdbs = [module for module in modules
                             if os.path.isfile(os.path.splitext(module)[0] + ".pdb")]
                stored = symbol_store.lay_out(arguments.readobj, arguments.symbols, with_pdbs)
                print(f"{arguments.symbols}: the symbol store of {len(with_pdbs)} modules, {len(stored)} files")
            top = os.path.basename(tree)
            if configuration.wanted():
                release_signing.sign(configuration, password, modules)
                stamped = f", time-stamped by {configuration.timestamp}" if configuration.timestamp else ""
                print(f"{top}: signed {len(modules)} files with {subject} (Authenticode, SHA-256{stamped}): "
                      + ", ".join(os.path.relpath(module, tree) for module in modules))
            else:
                print(f"{top}: unsigned, as no certificate was given ({release_signing.PKCS12}, or "
                      f"{release_signing.CERTS} and {release_signing.KEY}; scripts/release.sh --help)")
        when = stamp(arguments.source_dir)
        listed = bill_of_materials.write(tree, top, arguments.version, arguments.flavour, configuration.wanted(),
                                         arguments.components, time.struct_time(when + (0, 0, 0)))
        files = []
        for folder, _, names in os.walk(tree):
            for name in names:
                path = os.path.join(folder, name)
                files.append((top + "/" + os.path.relpath(path, tree).replace(os.sep, "/"), path))
        write_zip(files, archive, when)
    except release_signing.Refused as refusal:
        remove(archive, archive + ".partial", tree)
        raise SystemExit(f"release_archive: signing refused: {refusal}")
    except (symbol_store.Collision, ValueError) as error:
        remove(archive, archive + ".partial", tree, arguments.symbols or "")
        raise SystemExit(f"release_archive: error: {error}")
    except BaseException:
        remove(archive, archive + ".partial", tree)
        raise
    print(f"{archive}: {len(files)} files, the bill of materials listing {listed} components")


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main()
