"""The stack cookies of the stack frames the platform writes into, read back from the built file.

A platform call writes its answer through a pointer into the caller's stack frame, and a faulty class module
may write past it. So every function of the DLL that hands the address of its own stack frame to the
platform must check a stack cookie before it returns, and what it hands must lie directly under that cookie:
at most 32 bytes below it (a string header and its handle are the most a call is given), with nothing else of
the stack frame in between, so that an overrun meets the cookie before anything the function goes on to use.
Of what one call is handed, the function reads back after the call only the lowest (the handle a string call
writes below the header it fills): an overrun of anything below would change what it reads otherwise.

The platform is whatever the module calls without knowing the target at link time: a call through a
register, through the control-flow guard's dispatch, or through a virtual-call thunk (a function of the
module that only jumps on through a register). Calls through the import address table go to the system's
DLLs the module links (KERNEL32, the C++ runtime) and are not the platform's.

functions() lists the functions from the exception directory (.pdata), which has every function that calls
anything; check() returns what is wrong, as sentences, and a line per function that hands its stack to the
platform.

Both architectures are read, each in its own calling convention: on x64 the arguments are rcx, rdx, r8 and
r9, a cookie is stamped with rsp (xor) when it is stored and again before it is checked; on ARM64 they are x0
to x7, the cookie is stored as it is, loaded into x0 and checked by a call to the function that compares x0
with the module's cookie (__security_check_cookie). There the guard's check is called before every call
through a register, with the target in x15: a call through the guard check's pointer is the guard's, not the
platform's.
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
    """(start, end) of every function in the exception directory, as virtual addresses: on x64 its start and
    end addresses, on ARM64 its start and length."""
    out = run(readobj, "--unwind", dll)
    x64 = [(int(start, 16), int(end, 16))
           for start, end in re.findall(r"StartAddress: .*?\((0x[0-9A-Fa-f]+)\)\s+EndAddress: .*?\((0x[0-9A-Fa-f]+)\)", out)]
    arm64 = [(int(start, 16), int(start, 16) + int(length))
             for start, length in re.findall(r"^\s*Function: (?:.*\()?(0x[0-9A-Fa-f]+)\)?\s*$(?:(?!RuntimeFunction)[\s\S])*?"
                                             r"^\s*FunctionLength: (\d+)", out, re.MULTILINE)]
    return x64 or arm64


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


def operands(text, brackets="()"):
    """The operands of an instruction, split at the commas outside its memory operands' brackets: "()" for
    AT&T x64 (source first), "[]" for ARM64."""
    parts, depth, current = [], 0, ""
    for char in text:
        depth += (char == brackets[0]) - (char == brackets[1])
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


def frame_x64(objdump, dll, start, end, cookie, quadword, imports, thunks):
    """What one function does with its stack frame on x64: (cookie slot, whether the cookie is checked, the
    offsets it reads and writes, [(address, offset) of each read], [(call address, offsets handed to the
    platform)])."""
    code = disassemble(objdump, dll, start, end)
    rbp_from_rsp = None
    holds = {}        # register -> what it holds: ("stack", offset), ("cookie-address",), ("cookie",)
    cookie_slot = None
    cookie_checked = False
    references = set()
    loads = []         # (address, offset) of every read of the stack frame
    handed = []        # (call address, [offsets])
    for address, mnemonic, text, target in code:
        parts = operands(text)
        for index, part in enumerate(parts):
            offset = stack_offset(part, rbp_from_rsp)
            if offset is not None and mnemonic != "lea" and not mnemonic.startswith("lea"):
                references.add(offset)
                # AT&T: the destination is last; compares and tests only read.
                if index < len(parts) - 1 or len(parts) == 1 or mnemonic.startswith(("cmp", "test")):
                    loads.append((address, offset))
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

    return cookie_slot, cookie_checked, references, loads, handed


# ARM64

ARM64_ARGUMENT_REGISTERS = tuple(f"x{n}" for n in range(8))
ARM64_CALL_CLOBBERED = tuple(f"x{n}" for n in range(18))
ARM64_INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+([a-z][a-z0-9.]*)\s*([^<]*?)\s*(?:<.*>)?$")
ARM64_NO_DESTINATION = ("cmp", "cmn", "tst", "cbz", "cbnz", "tbz", "tbnz", "b", "bl", "br", "blr", "ret", "brk",
                        "nop", "hint", "dmb", "dsb", "isb", "prfm")


def arm64_disassemble(objdump, dll, start, end):
    out = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={start:#x}", f"--stop-address={end:#x}", dll)
    code = []
    for line in out.splitlines():
        match = ARM64_INSTRUCTION.match(line)
        if match:
            code.append((int(match.group(1), 16), match.group(2), match.group(3).strip()))
    return code


def arm64_register(operand):
    """The 64-bit register an operand names ("x8" for w8, "sp", "x29" for fp), or None."""
    operand = {"fp": "x29", "lr": "x30", "wsp": "sp"}.get(operand, operand)
    if operand == "sp":
        return "sp"
    match = re.fullmatch(r"[xw](\d+)", operand)
    return f"x{match.group(1)}" if match else None


def arm64_immediate(operand):
    match = re.fullmatch(r"#(-?(?:0x[0-9a-f]+|\d+))", operand)
    return int(match.group(1), 0) if match else None


def arm64_memory(parts):
    """(base register, offset, writeback) of a memory operand among an instruction's operands: writeback is
    "pre" for [base, #n]! and "post" for [base], #n. None if there is none, or it has a register offset."""
    for index, part in enumerate(parts):
        match = re.fullmatch(r"\[(\w+)(?:, #(-?(?:0x[0-9a-f]+|\d+)))?\](!?)", part)
        if part.startswith("[") and not match:
            return None
        if match:
            offset = int(match.group(2), 0) if match.group(2) else 0
            if match.group(3):
                return arm64_register(match.group(1)), offset, "pre"
            after = arm64_immediate(parts[index + 1]) if index + 1 < len(parts) else None
            if after is not None:
                return arm64_register(match.group(1)), after, "post"
            return arm64_register(match.group(1)), offset, None
    return None


def arm64_resolve(address, cookie, quadword, imports, guard_check):
    """What a 64-bit load from a fixed address of the module gives."""
    if address == cookie:
        return ("cookie",)
    if address in imports:
        return ("import",)
    if guard_check is not None and address == guard_check:
        return ("guard-check",)
    if quadword(address) == cookie:
        return ("address", cookie)
    return None


def arm64_fixed_loads(code, cookie, quadword, imports, guard_check):
    """Per instruction of a short run of code, what each register holds from adrp, add and ldr of fixed
    addresses only: [(address, mnemonic, text, holds after it)]."""
    holds, steps = {}, []
    for address, mnemonic, text in code:
        parts = operands(text, "[]")
        destination = arm64_register(parts[0]) if parts else None
        memory = arm64_memory(parts)
        if mnemonic == "adrp" and destination:
            holds[destination] = ("page", int(parts[1], 16))
        elif mnemonic == "add" and len(parts) == 3 and (holds.get(arm64_register(parts[1])) or (None,))[0] in ("page", "address") \
                and arm64_immediate(parts[2]) is not None:
            holds[destination] = ("address", holds[arm64_register(parts[1])][1] + arm64_immediate(parts[2]))
        elif mnemonic in ("ldr", "ldur") and destination and parts[0].startswith("x") and memory and \
                (holds.get(memory[0]) or (None,))[0] in ("page", "address") and memory[2] is None:
            holds[destination] = arm64_resolve(holds[memory[0]][1] + memory[1], cookie, quadword, imports, guard_check)
        elif destination and mnemonic not in ARM64_NO_DESTINATION and not mnemonic.startswith(("st", "b.")):
            holds[destination] = None
        steps.append((address, mnemonic, text, dict(holds)))
    return steps


def arm64_is_thunk(objdump, dll, address, cookie, quadword, imports, guard_check):
    """Whether the module's function at `address` only jumps on through a register that does not hold an
    import (a virtual-call thunk, which may call the guard's check on the way), within its first 16
    instructions."""
    code = arm64_disassemble(objdump, dll, address, address + 64)[:16]
    for _, mnemonic, text, holds in arm64_fixed_loads(code, cookie, quadword, imports, guard_check):
        if mnemonic == "br":
            return holds.get(arm64_register(text)) != ("import",)
        if mnemonic == "blr" and holds.get(arm64_register(text)) == ("guard-check",):
            continue
        if mnemonic in ("ret", "b", "bl", "blr", "brk", "cbz", "cbnz", "tbz", "tbnz") or mnemonic.startswith("b."):
            return False
    return False


def arm64_is_cookie_check(objdump, dll, address, cookie, quadword, imports, guard_check):
    """Whether the module's function at `address` compares x0 with the module's stack cookie within its first
    few instructions (__security_check_cookie)."""
    code = arm64_disassemble(objdump, dll, address, address + 32)[:8]
    for _, mnemonic, text, holds in arm64_fixed_loads(code, cookie, quadword, imports, guard_check):
        parts = operands(text, "[]")
        if mnemonic == "cmp" and len(parts) == 2 and "x0" in parts:
            other = parts[1] if parts[0] == "x0" else parts[0]
            return holds.get(arm64_register(other)) == ("cookie",)
        if mnemonic in ("ret", "b", "bl", "blr", "br"):
            return False
    return False


def frame_arm64(objdump, dll, start, end, cookie, quadword, imports, guard_check, thunks, checkers):
    """What one function does with its stack frame on ARM64, as frame_x64 says it; offsets from sp after the
    prologue. The stack pointer is followed from the function's entry (sub and add of sp, writeback of
    stores and loads, the probed frame of __chkstk), as is x29 when the prologue sets it; after a return or
    an unconditional branch the next instruction is taken to be in the body again."""
    code = arm64_disassemble(objdump, dll, start, end)
    sp = 0             # sp at this instruction, from sp at entry
    body = 0           # sp in the function's body: the lowest it went
    frame = None       # x29, from sp at entry, once the prologue sets it
    x15 = None         # the stack probe's size, in units of 16 bytes
    holds = {}         # register -> ("stack", offset), ("page", a), ("address", a), ("cookie",), ("slot", offset)...
    cookie_slot = None
    cookie_checked = False
    references = set()
    loads = []
    handed = []

    def stack(register, offset=0):
        if register == "sp":
            return sp + offset
        if register == "x29" and frame is not None:
            return frame + offset
        held = holds.get(register)
        return held[1] + offset if held and held[0] == "stack" else None

    for address, mnemonic, text in code:
        parts = operands(text, "[]")
        destination = arm64_register(parts[0]) if parts else None
        memory = arm64_memory(parts)

        if memory and not mnemonic.startswith(("prfm",)):
            base, offset, writeback = memory
            if base == "sp" and writeback == "pre":
                sp += offset
                offset = 0
            at = stack(base, 0 if writeback == "post" else offset)
            if at is not None:
                references.add(at)
                if mnemonic.startswith("ldp") or mnemonic.startswith("stp"):
                    references.add(at + 8)
                if mnemonic.startswith("ld"):
                    loads.append((address, at))
            if mnemonic.startswith("st") and at is not None:
                stored = [arm64_register(p) for p in parts[:2 if mnemonic.startswith("stp") else 1]]
                if any(holds.get(r) == ("cookie",) for r in stored if r):
                    cookie_slot = at
            elif mnemonic.startswith("ld") and destination:
                if mnemonic in ("ldr", "ldur") and parts[0].startswith("x") and writeback is None:
                    if at is not None:
                        holds[destination] = ("slot", at)
                    elif (holds.get(base) or (None,))[0] in ("page", "address"):
                        holds[destination] = arm64_resolve(holds[base][1] + offset, cookie, quadword, imports,
                                                           guard_check)
                    else:
                        holds[destination] = None
                else:
                    for part in parts[:2 if mnemonic.startswith("ldp") else 1]:
                        if arm64_register(part):
                            holds[arm64_register(part)] = None
            if base == "sp" and writeback == "post":
                sp += offset
            if base == "sp" and writeback is not None:
                body = min(body, sp)
            continue

        if mnemonic == "adrp" and destination:
            holds[destination] = ("page", int(parts[1], 16))
            continue
        if mnemonic in ("add", "sub") and len(parts) >= 3 and destination:
            source = arm64_register(parts[1])
            amount = arm64_immediate(parts[2])
            if amount is not None and len(parts) == 4 and parts[3] == "lsl #12":
                amount <<= 12
            if amount is not None and mnemonic == "sub":
                amount = -amount
            if destination == "sp":
                if amount is not None and source == "sp":
                    sp += amount
                elif amount is not None and source == "x29" and frame is not None:
                    sp = frame + amount
                elif mnemonic == "sub" and source == "sp" and parts[2] == "x15" and parts[3:] == ["lsl #4"] and x15:
                    sp -= 16 * x15
                body = min(body, sp)
                continue
            if amount is not None and source is not None:
                at = stack(source, amount)
                if destination == "x29" and source == "sp":
                    frame = at
                elif at is not None:
                    holds[destination] = ("stack", at)
                elif (holds.get(source) or (None,))[0] in ("page", "address"):
                    holds[destination] = ("address", holds[source][1] + amount)
                else:
                    holds[destination] = None
                continue
        if mnemonic == "mov" and len(parts) == 2 and destination:
            source = arm64_register(parts[1])
            if destination == "x15" and arm64_immediate(parts[1]) is not None:
                x15 = arm64_immediate(parts[1])
            if destination == "sp" and source == "x29" and frame is not None:
                sp = frame
            elif destination == "x29" and source == "sp":
                frame = sp
            elif source == "sp":
                holds[destination] = ("stack", sp)
            else:
                holds[destination] = holds.get(source) if source else None
            continue
        if mnemonic == "eor" and len(parts) == 3 and "sp" in parts[1:] and destination:
            # A cookie stamped with sp, as MSVC's ARM64 code does: what the register holds stays the cookie's.
            holds[destination] = holds.get(arm64_register(parts[1] if parts[2] == "sp" else parts[2]))
            continue
        if mnemonic in ("bl", "blr"):
            platform = False
            if mnemonic == "bl":
                target = int(parts[0], 16)
                if target not in checkers:
                    checkers[target] = arm64_is_cookie_check(objdump, dll, target, cookie, quadword, imports, guard_check)
                if checkers[target]:
                    if cookie_slot is not None and holds.get("x0") == ("slot", cookie_slot):
                        cookie_checked = True
                    continue
                if target not in thunks:
                    thunks[target] = arm64_is_thunk(objdump, dll, target, cookie, quadword, imports, guard_check)
                platform = thunks[target]
            else:
                held = holds.get(destination)
                if held == ("guard-check",):
                    continue  # the guard's check keeps the arguments
                platform = held != ("import",)
            if platform:
                offsets = [holds[r][1] for r in ARM64_ARGUMENT_REGISTERS
                           if holds.get(r) and holds[r][0] == "stack" and holds[r][1] is not None]
                if offsets:
                    handed.append((address, offsets))
            for clobbered in ARM64_CALL_CLOBBERED:
                holds.pop(clobbered, None)
            continue
        if mnemonic in ("ret", "b", "br", "brk"):
            sp = body
            continue
        if destination and mnemonic not in ARM64_NO_DESTINATION and not mnemonic.startswith("b."):
            if destination == "x29":
                frame = None
            holds[destination] = None

    # From sp at entry to sp in the body, as the disassembly addresses the frame.
    shift = lambda offset: offset - body
    return (None if cookie_slot is None else shift(cookie_slot), cookie_checked, {shift(r) for r in references},
            [(address, shift(o)) for address, o in loads], [(call, [shift(o) for o in offsets]) for call, offsets in handed])


def check(objdump, readobj, dll, image_base, cookie, quadword, symbolize, machine="x64", guard_check=None):
    """`cookie`: the virtual address of the module's stack cookie (the load configuration's SecurityCookie);
    `quadword(address)`: the 8 bytes the file holds at a virtual address, as a number, through which code may
    load the cookie's address; `symbolize(address)` names a function for the report; `guard_check`: on ARM64,
    the address of the guard's check pointer (the load configuration's GuardCFCheckFunction)."""
    imports = import_slots(readobj, dll, image_base)
    failures, report = [], []
    thunks = {}
    checkers = {}
    base = "sp" if machine == "arm64" else "rsp"
    for start, end in functions(readobj, dll):
        if machine == "arm64":
            cookie_slot, cookie_checked, references, loads, handed = frame_arm64(
                objdump, dll, start, end, cookie, quadword, imports, guard_check, thunks, checkers)
        else:
            cookie_slot, cookie_checked, references, loads, handed = frame_x64(
                objdump, dll, start, end, cookie, quadword, imports, thunks)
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
            read_back = sorted({o for at, o in loads if at > call and lowest < o < cookie_slot})
            if read_back:
                failures.append(f"{name}: after the call at {call:#x} it reads back {[hex(o) for o in read_back]}, above "
                                f"the lowest thing that call is handed: an overrun of that would change what it reads "
                                f"before the stack cookie is checked")
        gaps = sorted({cookie_slot - min(offsets) for _, offsets in handed})
        report.append(f"{name}: cookie at {base}{cookie_slot:+#x}, handed {'/'.join(str(g) for g in gaps)} bytes under it")
    return failures, report
