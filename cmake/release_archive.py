#!/usr/bin/env python3
"""Writes a release archive: a build's install tree (component "library") as a zip whose bytes depend on the
files' contents and modes alone. Entries are in sorted order, under one folder named as the archive, each
stamped with one fixed time: SOURCE_DATE_EPOCH if it is set, else the time of the commit the sources are at,
else 1980-01-01. No other times, owners or extra fields are stored (why not CPack's
ZIP: cmake/Packaging.cmake).

  release_archive.py CMAKE BUILD TREE ARCHIVE SOURCE_DIR
      installs BUILD into TREE (made afresh; its folder name is the entries' folder) with CMAKE, then writes
      ARCHIVE
"""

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
    return moment[:6]


def main(cmake, build, tree, archive, source_dir):
    tree = os.path.abspath(tree)
    shutil.rmtree(tree, ignore_errors=True)
    subprocess.run([cmake, "--install", build, "--prefix", tree, "--component", "library"], check=True,
                   capture_output=True)
    top = os.path.basename(tree)
    files = []
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(folder, name)
            files.append((top + "/" + os.path.relpath(path, tree).replace(os.sep, "/"), path))
    when = stamp(source_dir)
    with zipfile.ZipFile(archive + ".partial", "w") as output:
        for entry, path in sorted(files):
            info = zipfile.ZipInfo(entry, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the modes below are read as such
            info.external_attr = (0o100755 if os.access(path, os.X_OK) else 0o100644) << 16
            with open(path, "rb") as content:
                output.writestr(info, content.read(), compresslevel=9)
    os.replace(archive + ".partial", archive)
    print(f"{archive}: {len(files)} files")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
