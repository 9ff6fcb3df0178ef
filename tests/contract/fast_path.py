"""The fast path of an export, read back from the built file's disassembly.

A remembered call runs, from the export's first instruction: the load of the guard and its compare (one
instruction or two), a conditional branch away to the slow path, the load of the answer, and the return.
Nothing else: no stack frame, no saved registers, no stack cookie, no call. And all of it inside one 64-byte line
of code. check() returns what is wrong with one export's, as sentences.

On ARM64 the same rule reads: the guard's address formed from its page (adrp, and an add for the load-acquire,
which takes no offset), its load and compare, a conditional branch away, the answer's page and load, ret; no
instruction touches sp, the frame pointer x29 or the link register x30, and there is no call.
"""

import re

LINE = 64

# "    2760:\tmovzbl 0x3979(%rip),%eax   # ..." (objdump) or "180001000:  \tmovzbl\t0x5009(%rip), %eax" (llvm-objdump)
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+([a-z][a-z0-9.]*)\s*([^#]*)")
TARGET = re.compile(r"^(?:0x)?([0-9a-f]+)\b")

LOADS = ("mov", "movb", "movw", "movl", "movq", "movzbl", "movzwl", "movzbw", "movzx")
COMPARES = ("cmp", "cmpb", "cmpw", "cmpl", "testb", "test")


def instructions(disassembly):
    """(address, mnemonic, operands) of every instruction, in order."""
    found = []
    for line in disassembly.splitlines():
        match = INSTRUCTION.match(line)
        if match:
            found.append((int(match.group(1), 16), match.group(2), match.group(3).strip()))
    return found


def check(name, disassembly, machine="x64"):
    if machine == "arm64":
        return check_arm64(name, disassembly)
    code = instructions(disassembly)
    if not code:
        return [f"{name}: no code found"]
    entry = code[0][0]
    if code[0][1] == "endbr64":
        code = code[1:]
    ret = next((i for i, (_, mnemonic, _) in enumerate(code) if mnemonic in ("ret", "retq")), None)
    if ret is None or ret > 4:
        return [f"{name}: no return within the first instructions: the fast path is not the export's own"]
    path = code[: ret + 1]
    shapes = [mnemonic for _, mnemonic, _ in path]
    failures = []

    # The shape: [load] compare, branch, load, return.
    guard = path[:-3]
    branch_address, branch, branch_operands = path[-3]
    _, answer, answer_operands = path[-2]
    guard_ok = (len(guard) == 1 and guard[0][1] in COMPARES and "(%rip)" in guard[0][2]) or (
        len(guard) == 2 and guard[0][1] in LOADS and "(%rip)" in guard[0][2] and guard[1][1] in COMPARES)
    if not guard_ok:
        failures.append(f"{name}: does not start with the guard's load and compare: {shapes}")
    if not branch.startswith("j") or branch in ("jmp", "jmpq"):
        failures.append(f"{name}: no conditional branch to the slow path: {shapes}")
    else:
        target = TARGET.match(branch_operands)
        end = path[-1][0] + 1
        if not target or entry <= int(target.group(1), 16) < end:
            failures.append(f"{name}: the branch does not leave the fast path: {branch} {branch_operands}")
    if answer not in LOADS or "(%rip)" not in answer_operands:
        failures.append(f"{name}: the answer is not loaded from the module's data: {answer} {answer_operands}")

    # Nothing of a stack frame.
    for _, mnemonic, operands in path:
        if mnemonic.startswith(("push", "pop", "call", "enter", "leave")) or "%rsp" in operands or \
                "%rbp" in operands or "%fs:" in operands or "stack_chk" in operands or "security" in operands:
            failures.append(f"{name}: the fast path keeps a stack frame or a stack check: {mnemonic} {operands}")

    # One line of code.
    last_byte = path[-1][0]  # a return is one byte
    if entry // LINE != last_byte // LINE:
        failures.append(f"{name}: the fast path from 0x{entry:x} to 0x{last_byte:x} crosses a 64-byte line "
                        f"(it starts {entry % LINE} bytes into one)")
    return failures


def summary(name, disassembly):
    code = instructions(disassembly)
    return f"{name} at offset {code[0][0] % LINE if code else '?'} of its line"


# "180001020:     \tadrp\tx8, 0x180006000" ... "18000102c:     \tcmp\tw8, #0x2"
ARM64_INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+([a-z][a-z0-9.]*)\s*([^<]*?)\s*(?:<.*>)?$")
ARM64_LOADS = ("ldrb", "ldrh", "ldr", "ldurb", "ldurh", "ldur", "ldarb", "ldarh", "ldar", "ldaprb", "ldaprh", "ldapr")
ARM64_BRANCHES = ("cbz", "cbnz", "tbz", "tbnz")


def arm64_instructions(disassembly):
    found = []
    for line in disassembly.splitlines():
        match = ARM64_INSTRUCTION.match(line)
        if match:
            found.append((int(match.group(1), 16), match.group(2), match.group(3).strip()))
    return found


def arm64_load_from_page(path, at):
    """The length of the load from the module's data that starts at path[at]: adrp xN, then [add xN, xN, #lo],
    then a load through [xN...]; 0 if there is none."""
    if at >= len(path) or path[at][1] != "adrp":
        return 0
    base = path[at][2].split(",")[0].strip()
    step = at + 1
    if step < len(path) and path[step][1] == "add" and path[step][2].startswith(f"{base}, {base}, #"):
        step += 1
    if step < len(path) and path[step][1] in ARM64_LOADS and re.search(rf"\[{base}(, #[-0-9a-fx]+)?\]$", path[step][2]):
        return step + 1 - at
    return 0


def check_arm64(name, disassembly):
    code = arm64_instructions(disassembly)
    if not code:
        return [f"{name}: no code found"]
    entry = code[0][0]
    ret = next((i for i, (_, mnemonic, _) in enumerate(code) if mnemonic == "ret"), None)
    if ret is None or ret > 9:
        return [f"{name}: no return within the first instructions: the fast path is not the export's own"]
    path = code[: ret + 1]
    shapes = [mnemonic for _, mnemonic, _ in path]
    failures = []

    # The shape: guard load, compare, branch (or both in one), answer load, return.
    guard = arm64_load_from_page(path, 0)
    at = guard
    if not guard:
        failures.append(f"{name}: does not start with the guard's load from the module's data: {shapes}")
    compare = at < len(path) and path[at][1] in ("cmp", "tst")
    if compare:
        at += 1
    if at >= len(path) or not (path[at][1].startswith("b.") or (path[at][1] in ARM64_BRANCHES and not compare)):
        failures.append(f"{name}: no compare and conditional branch to the slow path after the guard: {shapes}")
    else:
        target = re.search(r"(?:^|, )(?:0x)?([0-9a-f]+)$", path[at][2])
        if not target or entry <= int(target.group(1), 16) <= path[-1][0]:
            failures.append(f"{name}: the branch does not leave the fast path: {path[at][1]} {path[at][2]}")
        at += 1
    answer = arm64_load_from_page(path, at)
    if not answer or at + answer != len(path) - 1:
        failures.append(f"{name}: the answer is not loaded from the module's data just before the return: {shapes}")

    # Nothing of a stack frame.
    for _, mnemonic, operands in path:
        registers = set(re.findall(r"\b(sp|x29|x30|fp|lr|w30)\b", operands))
        if registers or mnemonic in ("bl", "blr", "stp", "ldp") or mnemonic.startswith(("st", "bl")):
            failures.append(f"{name}: the fast path keeps a stack frame, stores or calls: {mnemonic} {operands}")

    # One line of code.
    last_byte = path[-1][0] + 3  # every instruction is four bytes
    if entry // LINE != last_byte // LINE:
        failures.append(f"{name}: the fast path from 0x{entry:x} to 0x{last_byte:x} crosses a 64-byte line "
                        f"(it starts {entry % LINE} bytes into one)")
    return failures


def describe(disassembly, machine="x64"):
    """The fast path's size and place, for the report: "8 instructions, 32 bytes at offset 32 of its line"."""
    code = arm64_instructions(disassembly) if machine == "arm64" else instructions(disassembly)
    ret = next((i for i, (_, mnemonic, _) in enumerate(code) if mnemonic in ("ret", "retq")), None)
    if ret is None:
        return "no return"
    size = code[ret][0] + (4 if machine == "arm64" else 1) - code[0][0]
    return f"{ret + 1} instructions, {size} bytes at offset {code[0][0] % LINE} of its line"
