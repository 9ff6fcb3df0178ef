"""The stack check's failure path, read from the built DLL: a failed check ends the process with a fast fail
whose code is FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2), as a debugger sees it (the Wine tests watch it happen
on x64, where a debugger can be attached; this reads it in every flavour, ARM64 included).

x64: `int $0x29` with ecx = 2. ARM64: `brk #0xf003` with x0 = 2."""

import re
import subprocess

# The function holding the failure path, per flavour: /GS's check, or the stack protector's failure call.
CHECKS = {"msvc": "__security_check_cookie", "gnu": "__stack_chk_fail"}
FAST_FAIL_STACK_COOKIE_CHECK_FAILURE = 2


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def address_of(pdbutil, pdb, name, section_addresses):
    """The virtual address of the public `name` in the PDB, from its section:offset; None if it lists none."""
    publics = run(pdbutil, "dump", "--publics", pdb)
    found = re.search(rf"`{re.escape(name)}`\s*\n\s*flags = [^,]*, addr = (\d+):(\d+)", publics)
    if not found:
        return None
    section, offset = int(found.group(1)), int(found.group(2))
    return section_addresses[section - 1] + offset if 0 < section <= len(section_addresses) else None


def fast_fail_code(disassembly, machine):
    """The code the first fast fail in the disassembly raises: what was last moved into ecx (x64) or x0
    (ARM64) before `int $0x29` or `brk #0xf003`; None if there is no fast fail, -1 if its code is not a
    constant set just before it."""
    code = -1
    for line in disassembly.splitlines():
        instruction = re.match(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$", line)
        if not instruction:
            continue
        mnemonic, text = instruction.group(1), instruction.group(2).strip()
        if machine == "arm64":
            moved = re.match(r"^x0, #(0x[0-9a-f]+|\d+)$", text) if mnemonic in ("mov", "movz") else None
            if moved:
                code = int(moved.group(1), 0)
            elif mnemonic == "brk" and int(text.lstrip("#"), 0) == 0xF003:
                return code
        else:
            moved = re.match(r"^\$(0x[0-9a-f]+|\d+), %ecx$", text) if mnemonic.startswith("mov") else None
            if moved:
                code = int(moved.group(1), 0)
            elif mnemonic == "int" and int(text.lstrip("$"), 0) == 0x29:
                return code
    return None


def check(flavour, machine, objdump, pdbutil, pdb, dll, section_addresses):
    """(failures, report line) of the failure path of the DLL's stack check."""
    name = CHECKS[flavour]
    start = address_of(pdbutil, pdb, name, section_addresses)
    if start is None:
        return [f"the PDB names no {name}"], ""
    disassembly = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={start:#x}",
                      f"--stop-address={start + 64:#x}", dll)
    code = fast_fail_code(disassembly, machine)
    if code is None:
        return [f"{name} has no fast fail within its first 64 bytes"], ""
    if code != FAST_FAIL_STACK_COOKIE_CHECK_FAILURE:
        return [f"{name} fast-fails with code {code}, not FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2)"], ""
    return [], f"{name} at {start:#x} fast-fails with FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2)"


def self_test():
    """The reading refuses another code and a missing fast fail, and passes the DLLs' own."""
    cases = [
        ("x64", "  1000: movl $0x2, %ecx\n  1005: int $0x29\n", 2),
        ("x64", "  1000: movl $0x7, %ecx\n  1005: int $0x29\n", 7),
        ("x64", "  1000: int3\n  1001: retq\n", None),
        ("arm64", "  1000: mov x0, #0x2\n  1004: brk #0xf003\n", 2),
        ("arm64", "  1000: mov x0, #0x7\n  1004: brk #0xf003\n", 7),
        ("arm64", "  1000: brk #0xf003\n", -1),
        ("arm64", "  1000: brk #0x3e8\n  1004: ret\n", None),
    ]
    wrong = 0
    for machine, disassembly, expected in cases:
        found = fast_fail_code(disassembly, machine)
        print(f"{'ok' if found == expected else 'WRONG'}: {machine} {disassembly.split(':', 1)[1].split(chr(10))[0].strip()}..."
              f" -> {found}")
        wrong += 0 if found == expected else 1
    return 1 if wrong else 0
