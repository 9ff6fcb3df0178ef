#!/usr/bin/env python3
"""Checks what a linker may merge between the two units of the mixed host (mixed_units.h).

  check_mixed_symbols.py NM PLATFORM_UNIT_OBJECT LIBRARY_UNIT_OBJECT

The inline members each unit emits are named by its own declaration of the exception types; a linker keeps
one body of each name. A name both units define may only be that of a member both declarations give the same
behaviour: hresult_error's constructor from nothing, copy and move, assignment, destruction, code(), and
winrt::hresult's members. Any other name both define (message(), a constructor from a code, ...) would have one unit run the
other's body. NM is llvm-nm; names are demangled with llvm-cxxfilt (Itanium) or llvm-undname (MSVC) beside it.
Exits with 1 and names what is shared that must not be.
"""

import os
import re
import subprocess
import sys


def defined_functions(nm, obj):
    out = subprocess.run([nm, "--defined-only", "--extern-only", obj], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in ("T", "W", "t", "w"):
            names.add(parts[2])
    return names


def demangle(tool_dir, suffix, names):
    itanium = [n for n in names if not n.startswith("?")]
    microsoft = [n for n in names if n.startswith("?")]
    plain = {}
    if itanium:
        out = subprocess.run([os.path.join(tool_dir, "llvm-cxxfilt" + suffix)] + itanium, check=True,
                             capture_output=True, text=True).stdout.splitlines()
        plain.update(zip(itanium, out))
    for name in microsoft:
        out = subprocess.run([os.path.join(tool_dir, "llvm-undname" + suffix), name], check=True,
                             capture_output=True, text=True).stdout.splitlines()
        plain[name] = next((line for line in reversed(out) if line.strip()), name)
    return plain


def normalise(text):
    text = re.sub(r"\b(public|private|protected|virtual|static):?\s*", "", text)
    text = re.sub(r"\b(__cdecl|__ptr64|struct|class)\s*", "", text)
    text = text.replace("(void)", "()")
    return re.sub(r"\s+", "", text)


ALLOWED = [
    re.compile(r"^winrt::hresult::"),                                   # winrt::hresult's own
    re.compile(r"^winrt::hresult_error::hresult_error\(\)$"),          # made from nothing (the thirteen originate)
    re.compile(r"^(?:winrt::(\w+))::\1\(winrt::\1(?:const)?&&?\)$"),   # copied, moved
    re.compile(r"^(?:winrt::(\w+)&)?(?:winrt::(\w+))::operator=\(winrt::\2(?:const)?&&?\)$"),  # assigned
    re.compile(r"^(?:winrt::(\w+))::~\1\(\)$"),                        # destroyed
    re.compile(r"^(?:winrt::hresult)?winrt::hresult_error::code\(\)const$"),
]


def of_winrt(plain):
    """Whether a function is winrt's own (not, say, std::move of a winrt type)."""
    return re.search(r"(^|[\s&*])winrt::[\w:~=]+$", plain.split("(")[0]) is not None


def allowed(plain):
    name = normalise(plain)
    return any(pattern.search(name) for pattern in ALLOWED)


def main(nm, platform_obj, library_obj):
    suffix = re.sub(r"^llvm-nm", "", os.path.basename(nm))
    tool_dir = os.path.dirname(nm)
    platform = defined_functions(nm, platform_obj)
    library = defined_functions(nm, library_obj)
    shared = platform & library
    plain = demangle(tool_dir, suffix, shared)
    winrt = {name: text for name, text in plain.items() if of_winrt(text)}
    wrong = sorted(text for text in winrt.values() if not allowed(text))
    print(f"{len(winrt)} members of winrt both units define:")
    for text in sorted(winrt.values()):
        print(("  must not be shared: " if text in wrong else "  ") + text)
    if not any("~hresult_error" in text for text in winrt.values()):
        print("the units share no destructor of hresult_error: they emitted no inline members to compare")
        return 1
    if wrong:
        print(f"{len(wrong)} members behave otherwise in the two declarations, yet bear the same name")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    sys.exit(main(*sys.argv[1:]))
