#!/usr/bin/env python3
"""The library's exports, stated once: the declarations of PlatformHelpers.h. Everything else that lists them is
made from it, or checked against it here.

  exports.py header HEADER OUTPUT
      writes OUTPUT, a header of the exports for the library's own programs (the probe):
      PLATFORMHELPERS_EXPORT_LIST(X) applies X(function, Name, result type) to each, in the order declared
  exports.py check HEADER [--def FILE] [--msvc-def FILE] [--imports-def FILE] [--map FILE] [--names FILE]
                          [--guide FILE]
      fails, naming what differs, unless each FILE lists exactly the header's exports, as its kind does:
      --def         the GNU ABI's module-definition file: decorated name = the compiler's name @ordinal
      --msvc-def    the MSVC ABI's: decorated name @ordinal
      --imports-def the GNU ABI's import library's: the compiler's name == decorated name
      --map         the POSIX version script: "qualified name()";
      --names       the tests' list (tests/export_names.h): X(function, Name, ..., Itanium name, MSVC name)
      --guide       the host guide's table: | `decorated name` | ...

The decorated names are MSVC's: ?Name@namespaces innermost first@@YA, the result type (_N bool, G unsigned
short), XZ (no arguments, __cdecl); the compiler's names in the GNU ABI are Itanium's: _ZN, each name
length-prefixed, Ev. Ordinals are 1 to 7 in the sorted order of the decorated names, as the linker numbers them.
"""

import os
import re
import sys

RESULTS = {"bool": "_N", "std::uint16_t": "G"}


def declared(header):
    """(qualified parts, result type) of each exported function, in the order the header declares them."""
    exports = []
    scopes = []  # (names, brace depth it opened at)
    depth = 0
    for line in open(header, encoding="utf-8"):
        code = line.split("//")[0]
        opened = re.match(r"\s*namespace\s+([\w:]+)\s*\{", code)
        if opened:
            scopes.append((opened.group(1).split("::"), depth))
        function = re.match(r"\s*PLATFORMHELPERS_API\s+([\w:]+)\s+(\w+)\(\s*\)\s*;", code)
        if function:
            if function.group(1) not in RESULTS:
                raise SystemExit(f"{header}: {function.group(2)} returns {function.group(1)}, which no rule names")
            names = [name for scope, _ in scopes for name in scope]
            exports.append((names + [function.group(2)], function.group(1)))
        depth += code.count("{") - code.count("}")
        while scopes and depth <= scopes[-1][1]:
            scopes.pop()
    if not exports:
        raise SystemExit(f"{header}: no PLATFORMHELPERS_API declarations")
    return exports


def itanium(parts):
    return "_ZN" + "".join(f"{len(part)}{part}" for part in parts) + "Ev"


def msvc(parts, result):
    return "?" + "@".join(reversed(parts)) + "@@YA" + RESULTS[result] + "XZ"


def table(header):
    """Rows (qualified, Name, result, Itanium, MSVC, ordinal), in the header's order."""
    rows = [("::".join(parts), parts[-1], result, itanium(parts), msvc(parts, result)) for parts, result in
            declared(header)]
    ordinal = {name: number for number, name in enumerate(sorted(row[4] for row in rows), start=1)}
    return [row + (ordinal[row[4]],) for row in rows]


def write_header(header, output):
    lines = ["// Made by cmake/exports.py from PlatformHelpers.h, the one statement of the exports: do not edit.",
             "// PLATFORMHELPERS_EXPORT_LIST(X) applies X(function, Name, result type) to each, as declared.",
             "#pragma once", "", "#define PLATFORMHELPERS_EXPORT_LIST(X) \\"]
    rows = table(header)
    for index, (qualified, name, result, _, _, _) in enumerate(rows):
        lines.append(f"    X({qualified}, {name}, {result})" + (" \\" if index + 1 < len(rows) else ""))
    text = "\n".join(lines) + "\n"
    if not os.path.exists(output) or open(output, encoding="utf-8").read() != text:
        os.makedirs(os.path.dirname(output), exist_ok=True)
        with open(output, "w", encoding="utf-8") as file:
            file.write(text)


def found(path, pattern, flags=0):
    text = open(path, encoding="utf-8").read().replace("\\\n", " ")
    return re.findall(pattern, text, flags)


def check(header, files):
    rows = table(header)
    kinds = {
        "--def": (r"^\s*(\S+)=(\S+)\s+@(\d+)\s*$", lambda r: (r[4], r[3], str(r[5])), True),
        "--msvc-def": (r"^\s*(\?\S+)\s+@(\d+)\s*$", lambda r: (r[4], str(r[5])), True),
        "--imports-def": (r"^\s*(\S+)\s+==\s+(\S+)\s*$", lambda r: (r[3], r[4]), True),
        "--map": (r'^\s*"([\w:]+)\(\)";\s*$', lambda r: (r[0],), True),
        "--names": (r'X\(\s*([\w:]+),\s*(\w+),\s*"[^"]*",\s*[\w:]+,\s*"([^"]+)",\s*"([^"]+)"\s*\)',
                    lambda r: (r[0], r[1], r[3], r[4]), False),
        "--guide": (r"^\| `(\?[^`]+)` \| `[^`]+` \| `([^`]+)` \|$", lambda r: (r[4], r[2]), False),
    }
    faults = []
    for option, path in files:
        pattern, expect, sorted_by_name = kinds[option]
        listed = [tuple(match) if isinstance(match, tuple) else (match,) for match in
                  found(path, pattern, re.MULTILINE)]
        wanted = [expect(row) for row in (sorted(rows, key=lambda r: r[4]) if sorted_by_name else rows)]
        if option in ("--def", "--msvc-def", "--imports-def", "--map"):
            listed, wanted = sorted(listed), sorted(wanted)
        if listed != wanted:
            missing = [entry for entry in wanted if entry not in listed]
            extra = [entry for entry in listed if entry not in wanted]
            faults.append(f"{path} ({option[2:]}) does not list the exports PlatformHelpers.h declares"
                          + "".join(f"\n  missing: {' '.join(entry)}" for entry in missing)
                          + "".join(f"\n  not declared: {' '.join(entry)}" for entry in extra)
                          + ("\n  (in another order)" if not missing and not extra else ""))
    for fault in faults:
        print("exports.py:", fault, file=sys.stderr)
    return 1 if faults else 0


def main(argv):
    if len(argv) == 3 and argv[0] == "header":
        write_header(argv[1], argv[2])
        return 0
    if len(argv) >= 2 and argv[0] == "check" and len(argv) % 2 == 0:
        pairs = list(zip(argv[2::2], argv[3::2]))
        if all(option in ("--def", "--msvc-def", "--imports-def", "--map", "--names", "--guide")
               for option, _ in pairs):
            return check(argv[1], pairs)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
