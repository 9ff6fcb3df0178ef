"""The stack cookies of the stack frames the platform writes into, read back from the built file.

A platform call writes its answer through a pointer into the caller's stack frame, and a faulty class module
may write past it. So every function of the DLL that hands the address of its own stack frame to the
platform must check a stack cookie before it returns, and what it hands must lie directly under that cookie:
at most 32 bytes below it (a string header and its handle are the most a call is given), with nothing else of
the stack frame in between, so that an overrun meets the cookie before anything the function goes on to use.

The platform is whatever the module calls without knowing the target at link time: a call through a
register, through the control-flow guard's dispatch, or through a virtual-call thunk (a function of the
module that only jumps on through a register). Calls through the import address table go to the system's
DLLs the module links (KERNEL32, the C++ runtime) and are not the platform's.

functions() lists the functions from the exception directory (.pdata), which has every function that calls
anything; check() returns what is wrong, as sentences, and a line per function that hands its stack to the
platform.
"""

import re
import subprocess

ARGUMENT_REGISTERS = ("rcx", "rdx", "r8", "r9")  # the Windows x64 convention; none of the calls takes more
CALL_CLOBBERED = ("rax", "rcx", "rdx", "r8", "r9", "r10", "r11")
NEAREST = 32

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+([a-z][a-z0-9.]*)\s*([^#]*?)\s*(?:#\s*(0x[0-9a-f]+).*)?$")
STACK_OPERAND = re.compile(r"(-?0x[0-9a-f]+|-?\d+)?\(%(rsp|rbp)\)")

# Every name of a general-purpose register, by the 64-bit register it is part of.
FAMILY = {}
for full, names in {"rax": "eax ax al", "rcx": "ecx cx cl", "rdx": "edx dx dl", "rbx": "ebx bx bl",
                    "rsi": "esi si sil", "rdi": "edi di dil", "rbp": "ebp bp bpl", "rsp": "esp sp spl"}.items():
    FAMILY[full] = full
    for name in names.split():
        FAMILY[name] = full
for number in range(8, 16):
    for suffix in ("", "d", "w", "b"):
        FAMILY[f"r{number}{suffix}"] = f"r{number}"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def functions(readobj, dll):
    """(start, end) of every function in the exception directory, as virtual addresses."""
    out = run(readobj, "--unwind", dll)
    return [(int(start, 16), int(end, 16))
            for start, end in re.findall(r"StartAddress: .*?\((0x[0-9A-Fa-f]+)\)\s+EndAddress: .*?\((0x[0-9A-Fa-f]+)\)", out)]


def import_slots(readobj, dll, image_base):
    """The virtual addresses of every import address table entry."""
    out = run(readobj, "--coff-imports", dll)
    slots = set()
    for block in out.split("Import {")[1:]:
        table = re.search(r"ImportAddressTableRVA: (0x[0-9A-Fa-f]+)", block)
        count = len(re.findall(r"^\s*Symbol: ", block, re.MULTILINE))
        if table:
            first = image_base + int(table.group(1), 16)
            slots.update(first + 8 * i for i in range(count))
    return slots


def disassemble(objdump, dll, start, end):
    out = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={start:#x}", f"--stop-address={end:#x}", dll)
    code = []
    for line in out.splitlines():
        match = INSTRUCTION.match(line)
        if match:
            target = match.group(4)
            code.append((int(match.group(1), 16), match.group(2), match.group(3).strip(),
                         int(target, 16) if target else None))
    return code


def operands(text):
    """The operands of an AT&T instruction, source first, split at top-level commas."""
    parts, depth, current = [], 0, ""
    for char in text:
        if char == "(":
            depth += 1
        elif char == ")":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def register(operand):
    """The 64-bit register an operand names, or None if it is not a register."""
    match = re.fullmatch(r"%([a-z0-9]+)", operand)
    return FAMILY.get(match.group(1)) if match else None


def stack_offset(operand, rbp_from_rsp):
    """The operand's offset from the stack pointer after the prologue, if it addresses the stack frame."""
    match = STACK_OPERAND.search(operand)
    if not match or "," in operand.split("(")[-1]:  # (%rsp,%rax) and the like: not a fixed slot
        return None
    offset = int(match.group(1), 0) if match.group(1) else 0
    if match.group(2) == "rsp":
        return offset
    return None if rbp_from_rsp is None else rbp_from_rsp + offset


def is_thunk(objdump, dll, address, imports):
    """Whether the module's function at `address` only jumps on through a register or the guard's dispatch
    (a virtual-call thunk), within its first few instructions."""
    for _, mnemonic, text, target in disassemble(objdump, dll, address, address + 24)[:4]:
        if mnemonic in ("jmp", "jmpq") and text.startswith("*"):
            return target not in imports
        if mnemonic.startswith(("call", "ret", "j", "push", "sub")):
            return False
    return False


def check(objdump, readobj, dll, image_base, cookie, quadword, symbolize):
    """`cookie`: the virtual address of the module's stack cookie (the load configuration's SecurityCookie);
    `quadword(address)`: the 8 bytes the file holds at a virtual address, as a number, through which code may
    load the cookie's address; `symbolize(address)` names a function for the report."""
    imports = import_slots(readobj, dll, image_base)
    failures, report = [], []
    thunks = {}
    for start, end in functions(readobj, dll):
        code = disassemble(objdump, dll, start, end)
        rbp_from_rsp = None
        holds = {}        # register -> what it holds: ("stack", offset), ("cookie-address",), ("cookie",)
        cookie_slot = None
        cookie_checked = False
        references = set()
        handed = []        # (call address, [offsets])
        for address, mnemonic, text, target in code:
            parts = operands(text)
            for part in parts:
                offset = stack_offset(part, rbp_from_rsp)
                if offset is not None and mnemonic != "lea" and not mnemonic.startswith("lea"):
                    references.add(offset)
            destination = register(parts[-1]) if parts else None

            if mnemonic.startswith("lea") and len(parts) == 2 and destination:
                if destination == "rbp" and "(%rsp)" in parts[0]:
                    rbp_from_rsp = stack_offset(parts[0], None)
                    continue
                offset = stack_offset(parts[0], rbp_from_rsp)
                holds[destination] = ("stack", offset) if offset is not None else None
                continue
            if mnemonic.startswith("mov") and len(parts) == 2:
                source = register(parts[0])
                if target is not None and "(%rip)" in parts[0] and destination:
                    holds[destination] = ("cookie",) if target == cookie else \
                        ("import",) if target in imports else \
                        ("cookie-address",) if quadword(target) == cookie else None
                elif destination and re.fullmatch(r"\(%([a-z0-9]+)\)", parts[0]) and \
                        holds.get(FAMILY.get(re.fullmatch(r"\(%([a-z0-9]+)\)", parts[0]).group(1))) == ("cookie-address",):
                    holds[destination] = ("cookie",)
                elif source and destination:
                    holds[destination] = holds.get(source)
                elif destination:
                    holds[destination] = ("slot", stack_offset(parts[0], rbp_from_rsp))
                else:
                    offset = stack_offset(parts[-1], rbp_from_rsp)
                    if source and offset is not None and holds.get(source) == ("stamped",):
                        cookie_slot = offset
                continue
            if mnemonic.startswith("xor") and len(parts) == 2 and parts[0] == "%rsp" and destination:
                held = holds.get(destination)
                if held == ("cookie",):
                    holds[destination] = ("stamped",)
                elif held and held[0] == "slot" and cookie_slot is not None and held[1] == cookie_slot:
                    cookie_checked = True
                continue
            if mnemonic.startswith("call"):
                if not text.startswith("*"):
                    direct = re.match(r"(?:0x)?([0-9a-f]+)\b", text)
                    target = int(direct.group(1), 16) if direct else None
                platform = False
                if text.startswith("*"):
                    through = register(text[1:])
                    platform = target not in imports if target is not None else \
                        not (through and holds.get(through) == ("import",))
                elif target is not None:
                    if target not in thunks:
                        thunks[target] = is_thunk(objdump, dll, target, imports)
                    platform = thunks[target]
                if platform:
                    offsets = [holds[r][1] for r in ARGUMENT_REGISTERS
                               if holds.get(r) and holds[r][0] == "stack" and holds[r][1] is not None]
                    if offsets:
                        handed.append((address, offsets))
                for clobbered in CALL_CLOBBERED:
                    holds.pop(clobbered, None)
                continue
            if destination and destination in holds and mnemonic not in ("cmp", "cmpq", "test", "testq"):
                holds[destination] = None

        if not handed:
            continue
        name = symbolize(start)
        if cookie_slot is None or not cookie_checked:
            failures.append(f"{name} hands its stack frame to the platform without a stack cookie")
            continue
        for call, offsets in handed:
            lowest, highest = min(offsets), max(offsets)
            if highest >= cookie_slot or cookie_slot - lowest > NEAREST:
                failures.append(f"{name}: what the call at {call:#x} is handed lies {cookie_slot - lowest} bytes under "
                                f"the stack cookie, not within {NEAREST}")
            between = sorted(r for r in references if highest < r < cookie_slot and r not in offsets)
            if between:
                failures.append(f"{name}: the stack frame's slots {[hex(r) for r in between]} lie between what the call at "
                                f"{call:#x} is handed and the stack cookie")
        gaps = sorted({cookie_slot - min(offsets) for _, offsets in handed})
        report.append(f"{name}: cookie at rsp+{cookie_slot:#x}, handed {'/'.join(str(g) for g in gaps)} bytes under it")
    return failures, report
