"""EH continuation metadata (/guard:ehcont), read back from the built file.

Under hardware-enforced stack protection, Windows lets an exception continue only at a place the module's
load configuration lists: the EH continuation table. The table must be there (GuardFlags with
IMAGE_GUARD_EH_CONTINUATION_TABLE_PRESENT), and list the places the module's own exception tables continue
at: in the MSVC ABI, where the catch handlers of C++ try blocks (__CxxFrameHandler3's function information)
and the __except handlers of structured exception handling (__C_specific_handler's scope tables) return to.
A __finally or a C++ clean-up is called while unwinding and returned from: no continuation. Several
handlers may continue at one place, so the check asks for a table that is empty exactly when the exception
tables name no handler, and whose entries all lie in the module's code.

On x64 the language-specific handler and its data follow a function's unwind codes (UNWIND_INFO); on ARM64
they follow the epilogue scopes and unwind codes of its .xdata record. In both the handler is called through
an import thunk, which names the imported handler.

check() returns what is wrong, as sentences, and a line that says what was found.
"""

import re
import subprocess

EH_CONTINUATION_TABLE_PRESENT = 0x00400000
FUNC_INFO_MAGIC = (0x19930520, 0x19930521, 0x19930522)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def imported_names(readobj, dll, image_base):
    """The import address table's entries: virtual address -> the name imported through it."""
    out = run(readobj, "--coff-imports", dll)
    names = {}
    for block in out.split("Import {")[1:]:
        table = re.search(r"ImportAddressTableRVA: (0x[0-9A-Fa-f]+)", block)
        symbols = re.findall(r"^\s*Symbol: (\S+)", block, re.MULTILINE)
        if table:
            first = image_base + int(table.group(1), 16)
            names.update({first + 8 * i: symbol for i, symbol in enumerate(symbols)})
    return names


def handler_name(objdump, dll, address, imports, machine):
    """The imported function a language-specific handler is, through the thunk it is: jmp *slot on x64,
    adrp x16, page; ldr x16, [x16, #offset]; br x16 on ARM64."""
    out = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={address:#x}", f"--stop-address={address + 12:#x}",
              dll)
    if machine == "arm64":
        page = re.search(r"adrp\s+x16, (0x[0-9a-f]+)", out)
        offset = re.search(r"ldr\s+x16, \[x16(?:, #(0x[0-9a-f]+|\d+))?\]", out)
        if not page or not offset or not re.search(r"br\s+x16", out):
            return None
        return imports.get(int(page.group(1), 16) + (int(offset.group(1), 0) if offset.group(1) else 0))
    slot = re.search(r"jmp\w*\s+\*[^#]*#\s*(0x[0-9a-f]+)", out)
    return imports.get(int(slot.group(1), 16)) if slot else None


def word(read, address):
    return int.from_bytes(read(address, 4), "little")


def arm64_handler_data(read, xdata):
    """Where the handler's data starts in an ARM64 .xdata record: past its header, its epilogue scopes (unless
    the one epilogue is packed in the header, E) and its unwind code words, and the handler's address."""
    header = word(read, xdata)
    packed_epilogue, epilogues, code_words, start = header >> 21 & 1, header >> 22 & 0x1F, header >> 27, xdata + 4
    if epilogues == 0 and code_words == 0:
        extended = word(read, start)
        epilogues, code_words, start = extended & 0xFFFF, extended >> 16 & 0xFF, start + 4
    return start + 4 * (0 if packed_epilogue else epilogues) + 4 * code_words + 4


def continuation_handlers(objdump, readobj, dll, image_base, read, machine):
    """(number of catch and __except handlers the exception tables name, handlers that could not be read)."""
    imports = imported_names(readobj, dll, image_base)
    out = run(readobj, "--unwind", dll)
    targets, unreadable = 0, set()
    names = {}
    for function in out.split("RuntimeFunction {")[1:]:
        if machine == "arm64":
            info = re.search(r"ExceptionRecord: (?:.*\()?(0x[0-9A-Fa-f]+)", function)
            handler = re.search(r"Routine: (?:.*\()?(0x[0-9A-Fa-f]+)", function)
        else:
            info = re.search(r"UnwindInfoAddress: .*?\((0x[0-9A-Fa-f]+)\)", function)
            handler = re.search(r"Handler: .*?\((0x[0-9A-Fa-f]+)\)", function)
        if not info or not handler:
            continue
        info_address, handler_address = int(info.group(1), 16), int(handler.group(1), 16)
        if handler_address not in names:
            names[handler_address] = handler_name(objdump, dll, handler_address, imports, machine)
        name = names[handler_address]
        if machine == "arm64":
            data = arm64_handler_data(read, info_address)
        else:
            codes = read(info_address + 2, 1)[0]
            data = info_address + 4 + 2 * (codes + (codes & 1)) + 4  # past the codes and the handler's address
        if name == "__CxxFrameHandler3":
            func_info = image_base + int.from_bytes(read(data, 4), "little")
            magic, _, _, try_blocks, try_map = (int.from_bytes(read(func_info + 4 * i, 4), "little") for i in range(5))
            if magic not in FUNC_INFO_MAGIC:
                unreadable.add(f"{name} at {func_info:#x}")
                continue
            for block in range(try_blocks):
                targets += int.from_bytes(read(image_base + try_map + 20 * block + 12, 4), "little")
        elif name == "__C_specific_handler":
            count = int.from_bytes(read(data, 4), "little")
            for entry in range(count):
                targets += 1 if int.from_bytes(read(data + 4 + 16 * entry + 12, 4), "little") else 0
        else:
            unreadable.add(name or f"the handler at {handler_address:#x}")
    return targets, sorted(unreadable)


def check(objdump, readobj, dll, image_base, read, config, machine, code):
    """`code`: the (start, end) virtual addresses of the module's executable sections."""
    failures = []
    flags = re.search(r"GuardFlags \[ \((0x[0-9A-Fa-f]+)\)", config)
    flags = int(flags.group(1), 16) if flags else 0
    table = re.search(r"GuardEHContinuationTable: (0x[0-9A-Fa-f]+)", config)
    count = re.search(r"GuardEHContinuationCount: (\d+)", config)
    if not flags & EH_CONTINUATION_TABLE_PRESENT or not table or not count:
        return [f"GuardFlags 0x{flags:x} show no EH continuation table"], "no EH continuation table"
    table, count = int(table.group(1), 16), int(count.group(1))
    handlers, unreadable = continuation_handlers(objdump, readobj, dll, image_base, read, machine)
    for name in unreadable:
        failures.append(f"the exception tables of {name} cannot be read: their continuation targets are unknown")
    if (count == 0) != (handlers == 0):
        failures.append(f"the EH continuation table lists {count} targets for the {handlers} catch and __except "
                        f"handlers the exception tables name")
    entries = re.findall(r"^\s+(0x[0-9A-Fa-f]+)$", config.split("GuardEHContTable [", 1)[1].split("]", 1)[0],
                         re.MULTILINE) if "GuardEHContTable [" in config else []
    for entry in entries:
        if not any(start <= int(entry, 16) < end for start, end in code):
            failures.append(f"the EH continuation target {entry} is not in the module's code")
    return failures, (f"EH continuation table present: {count} targets, for the {handlers} catch and __except "
                      f"handlers the module's exception tables name")
