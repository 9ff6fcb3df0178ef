#!/usr/bin/env python3
"""Checks the built Linux library against its contract: the dynamic symbol table defines the seven exports
and nothing else, each export's fast path is the guard check and the load of the answer within one 64-byte
line (fast_path.py), the runtime is not bound at load, the library's folder is on its run path, and the
library has no static constructors of its own; the exceptions it throws are the platform projection's
fourteen types, under exactly their names (thrown_types.py). Any further files given (the probe) must have no empty
run-path entry, which would make the loader search the current directory."""

import re
import subprocess
import sys

import exports as export_rows
import fast_path
import thrown_types

EXPECTED_EXPORTS = set(export_rows.itanium_names())


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def empty_run_path_entries(file):
    found = re.search(r"Library r(?:un)?path: \[(.*)\]", run("readelf", "-d", "-W", file))
    return found is not None and "" in found.group(1).split(":")


def main(library, *others):
    failures = []

    defined = set()
    for line in run("nm", "-D", "--defined-only", library).splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            defined.add(parts[2])
    if defined != EXPECTED_EXPORTS:
        failures.append(f"dynamic symbols: missing {sorted(EXPECTED_EXPORTS - defined)}, "
                        f"unexpected {sorted(defined - EXPECTED_EXPORTS)}")
    placements = []
    for line in run("nm", "-D", "--defined-only", library).splitlines():
        parts = line.split(" ")
        kind = parts[1] if len(parts) > 2 else "?"
        if kind != "T":
            failures.append(f"not a function export: {line}")
            continue
        code = run("objdump", "-d", "--no-show-raw-insn", f"--disassemble={parts[2]}", library)
        failures.extend(fast_path.check(parts[2], code))
        placements.append(fast_path.summary(parts[2], code))

    dynamic = run("readelf", "-d", "-W", library)
    needed = [line for line in dynamic.splitlines() if "(NEEDED)" in line]
    if any("combase" in line for line in needed):
        failures.append("combase is bound at load time")
    if "Library runpath: [$ORIGIN]" not in dynamic:
        failures.append("the run path is not exactly $ORIGIN (as DT_RUNPATH)")

    symbols = run("nm", library)
    constructors = [line for line in symbols.splitlines() if "_GLOBAL__sub_I" in line]
    if constructors:
        failures.append(f"static constructors: {constructors}")

    thrown_failures, thrown = thrown_types.failures("itanium", open(library, "rb").read())
    failures.extend(thrown_failures)

    for file in (library, *others):
        if empty_run_path_entries(file):
            failures.append(f"{file}: an empty run-path entry searches the current directory")

    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{library}: {len(defined)} exports checked, {len(failures)} problems; fast paths: "
          + ", ".join(placements) + f"; {len(thrown)} thrown types of namespace winrt")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
