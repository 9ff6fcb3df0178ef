"""The fast path of an export, read back from the built file's disassembly.

A remembered call runs, from the export's first instruction: the load of the guard and its compare (one
instruction or two), a conditional branch away to the slow path, the load of the answer, and the return.
Nothing else: no stack frame, no saved registers, no stack cookie, no call. And all of it inside one 64-byte line
of code. check() returns what is wrong with one export's, as sentences.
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


def check(name, disassembly):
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
