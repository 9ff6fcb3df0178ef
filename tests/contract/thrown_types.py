"""The names of the exception types a built module throws, read from its bytes, against the projection's.

A C++ runtime matches a handler by the name of the thrown type: the MSVC ABI by the type descriptor's decorated
name (".?AUhresult_error@winrt@@", which holds the class key: U for struct, V for class), the Itanium ABI by
the type_info name ("N5winrt13hresult_errorE"). A module that throws the family holds a descriptor of each of
the fourteen types (the thirteen subclasses' throw information lists hresult_error as a catchable base), so the
names found must be exactly the projection's: no more of namespace winrt, none missing, and none in a namespace
of our own.

usage: thrown_types.py msvc|itanium FILE    the check alone, on a built file
       thrown_types.py --self-test          the check refuses the names as they were and passes them as they are
"""

import os
import re
import sys

# The family: hresult_error and the thirteen types of the tests' own failure table (tests/failure_rows.h, the
# rows of a type of their own), never the library's header.
FAILURE_ROWS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "failure_rows.h")


def table_types():
    text = open(FAILURE_ROWS).read()
    types = re.findall(r"\bTYPE\(\s*0x[0-9A-Fa-f]+u?,\s*(\w+)\s*\)", text)
    if len(types) != 13:
        raise SystemExit(f"{FAILURE_ROWS}: {len(types)} types of their own, not 13")
    return types


TYPES = ["hresult_error"] + table_types()

EXPECTED = {
    "msvc": {f".?AU{name}@winrt@@" for name in TYPES},
    "itanium": {f"N5winrt{len(name)}{name}E" for name in TYPES},
}


def msvc_names(data):
    """Every type descriptor name: ".?A", the class key, then the scopes innermost first, ending "@@"."""
    return {match.decode() for match in re.findall(rb"\.\?A[TUVW][A-Za-z_0-9$?@]*?@@", data)}


def itanium_names(data):
    """Every nested type_info name: a text of its own (zero before and after) of "N", length-prefixed names,
    "E"; parsed by length, so that no text that merely looks like one is taken, nor a mangled symbol name."""
    names = set()
    for start in (match.start() + 1 for match in re.finditer(rb"\0N\d", data)):
        position, parts = start + 1, []
        while position < len(data) and data[position:position + 1].isdigit():
            length = re.match(rb"\d+", data[position:])
            digits = length.group(0)
            size = int(digits)
            name = data[position + len(digits):position + len(digits) + size]
            if size == 0 or len(name) != size or not re.fullmatch(rb"[A-Za-z_][A-Za-z_0-9]*", name):
                parts = []
                break
            parts.append(name)
            position += len(digits) + size
        if len(parts) >= 2 and data[position:position + 2] == b"E\0":
            names.add(data[start:position + 1].decode())
    return names


def failures(abi, data):
    """What is wrong with the thrown types' names in a module's bytes, as sentences; and the names found."""
    found = msvc_names(data) if abi == "msvc" else itanium_names(data)
    ours = {name for name in found if "platformhelpers" in name.lower()}
    projection = {name for name in found if (("@winrt@@" in name) if abi == "msvc" else name.startswith("N5winrt"))}
    problems = []
    if ours:
        problems.append(f"type names in a namespace of our own: {sorted(ours)}")
    missing = EXPECTED[abi] - projection
    if missing:
        problems.append(f"the projection's types not thrown under their names: {sorted(missing)}")
    unexpected = projection - EXPECTED[abi] - ours
    if unexpected:
        problems.append(f"other types of namespace winrt: {sorted(unexpected)}")
    return problems, sorted(projection)


def self_test():
    """The names as the family had them (an inline namespace of our own, the class key V) are refused; a module
    missing one type is refused; the projection's own pass."""
    def msvc(names):
        return b"\0".join(b"\0" * 16 + name.encode() for name in names)

    def itanium(names):
        return b"\0" + b"\0".join(name.encode() for name in names) + b"\0_ZN5winrt13hresult_errorC2Ev\0"
    cases = [
        ("msvc", msvc(f".?AV{name}@platformhelpers@winrt@@" for name in TYPES), "namespace of our own"),
        ("msvc", msvc(f".?AV{name}@winrt@@" for name in TYPES), "not thrown under their names"),
        ("msvc", msvc(sorted(EXPECTED["msvc"])[1:]), "not thrown under their names"),
        ("msvc", msvc(sorted(EXPECTED["msvc"]) + [".?AUhresult@winrt@@"]), "other types of namespace winrt"),
        ("itanium", itanium(f"N5winrt15platformhelpers{len(name)}{name}E" for name in TYPES), "namespace of our own"),
        ("itanium", itanium(sorted(EXPECTED["itanium"])[1:]), "not thrown under their names"),
        ("msvc", msvc(sorted(EXPECTED["msvc"]) + [".?AVbad_alloc@std@@"]), None),
        ("itanium", itanium(sorted(EXPECTED["itanium"]) + ["St9bad_alloc", "N10projection12message_textE"]), None),
    ]
    wrong = 0
    for abi, data, refused in cases:
        problems, _ = failures(abi, data)
        passed = not problems if refused is None else any(refused in problem for problem in problems)
        print(f"{'ok' if passed else 'WRONG'}: {abi}, expecting {refused or 'acceptance'}: {problems or 'accepted'}")
        wrong += 0 if passed else 1
    return 1 if wrong else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    _, abi, file = sys.argv
    problems, names = failures(abi, open(file, "rb").read())
    for problem in problems:
        print(f"FAIL: {problem}")
    print(f"{file}: {len(names)} thrown types of namespace winrt: {', '.join(names)}")
    sys.exit(1 if problems else 0)
