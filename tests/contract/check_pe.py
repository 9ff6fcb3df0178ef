#!/usr/bin/env python3
"""Checks a built PlatformHelpers.dll against its contract, reading the file with llvm-objdump, llvm-readobj
and, for the version resource and the debug directory, pefile (Debian's python3-pefile, so run by Debian's
own /usr/bin/python3), the way BinSkim's rules look at a PE image. Two flavours, both held to:

- exports: the module is named "PlatformHelpers.dll"; exactly the seven decorated names, by name, ordinals
  1 to 7 in sorted order, each pointing at code;
- no load-time binding to the Windows Runtime: neither combase.dll nor an api-ms-win-core-winrt-* set is
  imported; and nothing imported but what an allowlist per flavour names, each function with the code that
  needs it (IMPORTS): no thread, registry, file, environment or debug-output call;
- a quiet module: no TLS directory (so no TLS callbacks) and no static-constructor sections;
- each export's fast path: the guard check and the load of the answer, no stack frame, within one 64-byte line
  (fast_path.py);
- the machine the build is for: x64 (0x8664) or ARM64 (0xAA64);
- hardening: DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT, GUARD_CF with a populated guard function table and
  GuardFlags that show the instrumentation, CET shadow-stack compatibility in the debug directory on x64 and
  none on ARM64 (shadow stacks are x86 only), stack protection on every translation unit of the DLL (from the
  compilation database), a stack cookie named in the load configuration, and every function that hands its
  stack frame to the platform checking that cookie, with what it hands directly under it (stack_cookies.py),
  and a failed check that fast-fails with FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (fast_fail.py);

- the exceptions it throws: the platform projection's fourteen types, under exactly their names and class
  keys, and no type in a namespace of our own (thrown_types.py);
- what ships with it: a version resource whose version is the project's (VERSION), with the DLL's file
  name; no DWARF inside it; its correct PE checksum; a CodeView record in its debug directory that names its PDB by file name only;
  that PDB beside it, with the same GUID and age; and in it the seven exports' functions, as llvm-pdbutil
  lists them and as llvm-symbolizer names an address inside each export.

gnu (mingw-w64): the stack protector's guard and check are the module's own: libssp is not imported.
msvc (the MSVC ABI): only KERNEL32 and vcruntime140 are imported, nothing of libstdc++ or libgcc; /GS,
/guard:cf and /guard:ehcont on every translation unit; an EH continuation table in the load configuration
that lists exactly the places the module's exception tables continue at (eh_continuation.py).

usage: check_pe.py FLAVOUR MACHINE OBJDUMP READOBJ DLL COMPILE_COMMANDS VERSION PDBUTIL SYMBOLIZER
       (MACHINE: x64 or arm64)
       check_pe.py --self-test    the import rules on the imports of DLLs as they must and must not be
       check_pe.py --imports FLAVOUR READOBJ DLL    the import rules alone, on a built DLL
"""

import json
import os
import re
import struct
import subprocess
import sys

import pefile  # Debian's python3-pefile: run with /usr/bin/python3

import exports as export_rows
import eh_continuation
import fast_fail
import fast_path
import stack_cookies
import thrown_types

EXPORTS = sorted(export_rows.msvc_names())

IMAGE_SCN_MEM_EXECUTE = 0x20000000
GUARD_CF_INSTRUMENTED = 0x100
GUARD_CF_FUNCTION_TABLE_PRESENT = 0x400
MACHINES = {"x64": 0x8664, "arm64": 0xAA64}
DLL_CHARACTERISTICS = {
    "DYNAMIC_BASE": 0x40,
    "HIGH_ENTROPY_VA": 0x20,
    "NX_COMPAT": 0x100,
    "GUARD_CF": 0x4000,
}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def number(text, field):
    found = re.search(rf"^\s*{field}: (0x[0-9A-Fa-f]+|\d+)", text, re.MULTILINE)
    return int(found.group(1), 0) if found else None


def sections(readobj, dll):
    """(name, virtual address, virtual size, characteristics) of every section."""
    out = run(readobj, "--sections", dll)
    result = []
    for block in out.split("Section {")[1:]:
        name = re.search(r"Name: (\S+)", block).group(1)
        flags = re.search(r"Characteristics \[ \((0x[0-9A-Fa-f]+)\)", block)
        result.append((name, number(block, "VirtualAddress"), number(block, "VirtualSize"),
                       int(flags.group(1), 16) if flags else 0))
    return result


# What the DLL may import, per flavour: each module and function, with the code that needs it. Nothing else:
# no thread, registry, file, environment or debug-output call of the library's own.
KERNEL32_COMMON = {
    "AcquireSRWLockExclusive": "the call frame's lock (os_windows.cpp)",
    "ReleaseSRWLockExclusive": "the call frame's lock (os_windows.cpp)",
    "CreateEventW": "a wait place's event, made on its first wait (os_windows.cpp)",
    "WaitForSingleObject": "the call frame's wait (os_windows.cpp)",
    "SetEvent": "the call frame's wake-up (os_windows.cpp)",
    "Sleep": "the call frame's wait where no place is left (os_windows.cpp)",
    "GetCurrentThreadId": "the calling thread (os_windows.cpp); the stack cookie's seed",
    "InitOnceExecuteOnce": "run_once: combase's and oleaut32's entry points, looked up once (os_windows.cpp)",
    "LoadLibraryExW": "combase, oleaut32 and class modules, from the default DLL directories (os_windows.cpp)",
    "GetProcAddress": "their entry points (os_windows.cpp)",
    "FreeLibrary": "a class module that yields nothing (os_windows.cpp)",
    "GetModuleHandleW": "hresult_error's destructor: oleaut32, to free a debug reference (winrt/errors.h)",
    "DisableThreadLibraryCalls": "DllMain: no thread notifications",
    "GetCurrentProcessId": "the stack cookie's seed, where no loader seeded it",
    "GetSystemTimeAsFileTime": "the stack cookie's seed, where no loader seeded it",
    "QueryPerformanceCounter": "the stack cookie's seed, where no loader seeded it",
}
# mingw-w64's runtime pseudo-relocator (pseudo-reloc.c), which the GNU DLL's entry point runs: the type_info
# objects of the thrown types point at libstdc++-6.dll's type_info vtables, data of another DLL, which a PE
# image can only bind at load through a runtime pseudo-relocation. fwrite and vfprintf (on __iob_func's stderr)
# and abort are its report of a relocation list it cannot apply (an unknown protocol, VirtualQuery or
# VirtualProtect failing), just before it ends the process: never reached by a DLL the linker wrote.
PSEUDO_RELOCATOR = "mingw-w64's pseudo-relocator, run by the entry point (DllMain.cpp)"
PSEUDO_RELOCATOR_REPORT = PSEUDO_RELOCATOR + ": its report of a relocation it cannot apply, before abort()"
IMPORTS = {
    "gnu": {
        "kernel32.dll": {**KERNEL32_COMMON,
                         "VirtualQuery": PSEUDO_RELOCATOR, "VirtualProtect": PSEUDO_RELOCATOR,
                         "GetLastError": PSEUDO_RELOCATOR_REPORT},
        "msvcrt.dll": {"__C_specific_handler": "structured exceptions: run_unwinding's clean-up (os_windows.cpp)",
                       "strlen": PSEUDO_RELOCATOR + ": section names", "strncmp": PSEUDO_RELOCATOR + ": section names",
                       "fwrite": PSEUDO_RELOCATOR_REPORT, "vfprintf": PSEUDO_RELOCATOR_REPORT,
                       "__iob_func": PSEUDO_RELOCATOR_REPORT, "abort": PSEUDO_RELOCATOR_REPORT},
        "libstdc++-6.dll": {"__cxa_allocate_exception": "throwing the failure family and std::bad_alloc",
                            "__cxa_throw": "throwing the failure family and std::bad_alloc",
                            "__cxa_begin_catch": "a noexcept boundary's handler, which terminates",
                            "_ZSt9terminatev": "a noexcept boundary's handler, which terminates",
                            "__gxx_personality_seh0": "the exception tables of the library's frames",
                            "_ZTVN10__cxxabiv117__class_type_infoE": "type_info of hresult_error",
                            "_ZTVN10__cxxabiv120__si_class_type_infoE": "type_info of its subclasses",
                            "_ZTVSt9bad_alloc": "std::bad_alloc for 0x8007000E",
                            "_ZNSt9bad_allocD1Ev": "std::bad_alloc for 0x8007000E"},
        "libgcc_s_seh-1.dll": {"_Unwind_Resume": "unwinding through the library's frames"},
    },
    "msvc": {
        "kernel32.dll": KERNEL32_COMMON,
        "vcruntime140.dll": {"_CxxThrowException": "throwing the failure family and std::bad_alloc",
                             "__CxxFrameHandler3": "the exception tables of the library's frames",
                             "__C_specific_handler": "structured exceptions: run_unwinding's clean-up (os_windows.cpp)",
                             "__std_terminate": "a noexcept boundary, which terminates"},
    },
}

# Per flavour: the compile flags of every translation unit.
FLAVOURS = {
    "gnu": {"flags": ("-fstack-protector-strong", "-mguard=cf")},
    "msvc": {"flags": ("/GS", "/guard:cf", "/guard:ehcont")},
}


def imported(readobj, dll):
    """{module: [function, ...]} of what the DLL imports, from llvm-readobj."""
    result = {}
    for block in run(readobj, "--coff-imports", dll).split("Import {")[1:]:
        module = re.search(r"^\s*Name: (\S+)$", block, re.MULTILINE).group(1)
        result[module] = re.findall(r"^\s*Symbol: (\S+)", block, re.MULTILINE)
    return result


def reader(readobj, dll, image_base):
    """A function giving the bytes the file holds at a virtual address, (address, size) -> bytes; b"" where
    the file holds none."""
    raw = open(dll, "rb").read()
    out = run(readobj, "--sections", dll)
    mapped = []
    for block in out.split("Section {")[1:]:
        address, size = number(block, "VirtualAddress"), number(block, "RawDataSize")
        pointer = number(block, "PointerToRawData")
        mapped.append((image_base + address, size, pointer))

    def read(address, size):
        for start, length, pointer in mapped:
            if start <= address and address + size <= start + length:
                return raw[pointer + address - start:pointer + address - start + size]
        return b""
    return read


def quadwords(read):
    """A function giving the 8 bytes at a virtual address as a number, or None."""
    def quadword(address):
        data = read(address, 8)
        return struct.unpack("<Q", data)[0] if len(data) == 8 else None
    return quadword


def version_info(readobj, dll):
    """(file version, product version, strings) of the version resource, or None; read with pefile."""
    image = pefile.PE(dll, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(image, "VS_FIXEDFILEINFO", None):
        return None
    fixed = image.VS_FIXEDFILEINFO[0]
    version = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    strings = {}
    for info in getattr(image, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return (version(fixed.FileVersionMS, fixed.FileVersionLS), version(fixed.ProductVersionMS, fixed.ProductVersionLS),
            strings)


def codeview_record(readobj, dll):
    """(GUID as a string, age, PDB file name) of the debug directory's CodeView record, or None; read with
    pefile."""
    image = pefile.PE(dll, fast_load=True)
    image.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]])
    for entry in getattr(image, "DIRECTORY_ENTRY_DEBUG", []):
        record = entry.entry
        if entry.struct.Type == pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_CODEVIEW"] and record is not None \
                and getattr(record, "CvSignature", b"") == b"RSDS":
            guid = "{%08X-%04X-%04X-%02X%02X-%s}" % (record.Signature_Data1, record.Signature_Data2,
                                                     record.Signature_Data3, record.Signature_Data4,
                                                     record.Signature_Data5, record.Signature_Data6.hex().upper())
            return guid, record.Age, record.PdbFileName.rstrip(b"\0").decode()
    return None


def short_name(name):
    """A function's name as the report shows it: without namespaces, return types, parameters, calling
    conventions and folders ("receive<unsigned short, Read<&IKnown...Statics2::BrushContinuous>()::lambda>")."""
    for pattern, replacement in (
            (r"(Brivel::PlatformHelpers::(KnownSimpleHapticsControllerWaveformsHelper::)?|runtime::|projection::|"
             r"\(anonymous namespace\)::|`anonymous namespace'::|std::)", ""),
            (r"class `(public|private): (static )?(<auto>|[\w:<> ]+?) __cdecl ", ""),
            (r"`(public|private): (static )?(<auto>|[\w:<> ]+?) __cdecl ", ""),
            (r"`lambda at [^']*?([\w.]+):(\d+):\d+'", r"lambda@\1:\2"),
            (r"\((char16_t const|void \*const|unsigned short|void\*)[^()]*\)", "()"),
            (r"'::`1'::<lambda_1>", "::lambda"),
            (r"^(bool|decltype\(.*?\)|unsigned short|received<[^>]*>) ", "")):
        name = re.sub(pattern, replacement, name)
    return name if len(name) <= 140 else name[:137] + "..."


def symbol_names(symbolizer, dll):
    """A function naming the function at an address, from the PDB beside the DLL."""
    def name(address):
        named = run(symbolizer, f"--obj={dll}", f"{address:#x}").strip().splitlines()
        return short_name(named[0]) if named and named[0] != "??" else f"{address:#x}"
    return name


def check_shipping(fail, readobj, dll, image_base, exports, version, pdbutil, symbolizer):
    info = version_info(readobj, dll)
    if not info:
        fail("the DLL has no version resource")
    else:
        file_version, product_version, strings = info
        expected = f"{version}.0"
        if file_version != expected or product_version != expected:
            fail(f"the version resource says {file_version} and {product_version}; the project is {expected}")
        if strings.get("FileVersion") != expected or strings.get("OriginalFilename") != "PlatformHelpers.dll":
            fail(f"the version resource's strings are off: {strings}")
        described = ", ".join('%s "%s"' % pair for pair in sorted(strings.items()))
        print(f"version resource: FileVersion {file_version}, ProductVersion {product_version}, {described}")

    dwarf = [name for name, *_ in sections(readobj, dll) if name.startswith(".debug")]
    if dwarf:
        fail(f"the DLL carries DWARF: {dwarf}")

    # The PE checksum, written after the last step that changes the file (Authenticode tools keep it: a signed
    # copy with its signature removed is then this file again).
    image = pefile.PE(dll, fast_load=True)
    stored, computed = image.OPTIONAL_HEADER.CheckSum, image.generate_checksum()
    if stored != computed:
        fail(f"the DLL's PE checksum is {stored:#x}, not its own, {computed:#x}")
    else:
        print(f"PE checksum: {stored:#x}, the file's own")

    record = codeview_record(readobj, dll)
    if not record:
        fail("the debug directory has no CodeView record naming a PDB")
        return
    guid, age, name = record
    if any(separator in name for separator in "/\\:"):
        fail(f"the CodeView record names the PDB with a folder: {name}")
    pdb = os.path.join(os.path.dirname(dll), os.path.basename(name.replace("\\", "/")))
    if not os.path.exists(pdb):
        fail(f"no PDB beside the DLL: {pdb}")
        return
    summary = run(pdbutil, "dump", "--summary", pdb)
    pdb_guid = re.search(r"GUID: (\{[0-9A-F-]+\})", summary)
    pdb_age = re.search(r"Age: (\d+)", summary)
    if not pdb_guid or pdb_guid.group(1) != guid or not pdb_age or int(pdb_age.group(1)) != age:
        fail(f"the PDB ({pdb_guid and pdb_guid.group(1)}, age {pdb_age and pdb_age.group(1)}) is not the DLL's "
             f"({guid}, age {age})")
    publics = run(pdbutil, "dump", "--publics", pdb)
    for _, rva, export in exports:
        function = re.match(r"\?(\w+)@", export).group(1)
        if not re.search(rf"`[^`]*{function}[^`]*`", publics):
            fail(f"the PDB's publics do not list {function}")
        named = run(symbolizer, f"--obj={dll}", f"{image_base + rva + 4:#x}").strip().splitlines()
        functions = [line for line in named if line and not re.search(r":\d+:\d+$", line) and not line.startswith("?")]
        if not functions or f"::{function}(" not in functions[-1]:
            fail(f"llvm-symbolizer does not name {function} inside it: {named}")
    print(f"symbols: {os.path.basename(pdb)}, {guid} age {age}, the seven functions found by llvm-pdbutil "
          f"and llvm-symbolizer")


def import_failures(flavour, modules):
    """What is wrong with what a DLL of a flavour imports ({module: [function, ...]}), as sentences."""
    failures = []
    allowed = IMPORTS[flavour]
    for module, functions in modules.items():
        if module.lower() == "combase.dll" or module.lower().startswith("api-ms-win-core-winrt"):
            failures.append(f"{module} is bound at load time")
        if flavour == "gnu" and module.lower() == "libssp-0.dll":
            # Its entry point seeds its guard through CryptAcquireContext, which loads the cryptography DLLs
            # and user32 with every module that imports it.
            failures.append("libssp-0.dll is imported: the stack protector's guard and check must be the module's own")
        if module.lower() not in allowed:
            failures.append(f"{module} is imported: only {sorted(allowed)} may be")
            continue
        for function in functions:
            if function not in allowed[module.lower()]:
                failures.append(f"{module}!{function} is imported: no code of the library needs it")
    return failures


def self_test():
    """The import rules refuse what they are for: the GNU DLL as it was with libssp, Windows Runtime sets bound
    at load, and anything beyond KERNEL32 and vcruntime140 in the MSVC flavour; and pass the DLLs as built."""
    def built(flavour, extra=None):
        """The imports of a DLL of the flavour as built, with `extra` ({module: [function]}) added."""
        modules = {("KERNEL32.dll" if module == "kernel32.dll" else module): sorted(functions)
                   for module, functions in IMPORTS[flavour].items()}
        for module, functions in (extra or {}).items():
            modules[module] = modules.get(module, []) + functions
        return modules
    cases = [
        ("gnu", built("gnu", {"libssp-0.dll": ["__stack_chk_fail"]}), "libssp-0.dll"),
        ("gnu", built("gnu", {"api-ms-win-core-winrt-l1-1-0.dll": ["RoGetActivationFactory"]}), "api-ms-win-core-winrt"),
        ("msvc", built("msvc", {"libstdc++-6.dll": ["__cxa_throw"]}), "libstdc++-6.dll"),
        ("msvc", built("msvc", {"combase.dll": ["RoGetActivationFactory"]}), "combase.dll"),
        ("msvc", built("msvc", {"KERNEL32.dll": ["CreateThread"]}), "KERNEL32.dll!CreateThread"),
        ("gnu", built("gnu", {"KERNEL32.dll": ["RegOpenKeyExW"]}), "KERNEL32.dll!RegOpenKeyExW"),
        ("msvc", built("msvc", {"KERNEL32.dll": ["OutputDebugStringW"]}), "KERNEL32.dll!OutputDebugStringW"),
        ("msvc", built("msvc", {"KERNEL32.dll": ["CreateFileW"]}), "KERNEL32.dll!CreateFileW"),
        ("gnu", built("gnu", {"msvcrt.dll": ["getenv"]}), "msvcrt.dll!getenv"),
        ("gnu", built("gnu"), None),
        ("msvc", built("msvc"), None),
    ]
    wrong = 0
    for flavour, modules, refused in cases:
        failures = import_failures(flavour, modules)
        passed = not failures if refused is None else any(refused in failure for failure in failures)
        print(f"{'ok' if passed else 'WRONG'}: {flavour} as built, expecting {refused or 'acceptance'}: "
              f"{failures or 'accepted'}")
        wrong += 0 if passed else 1
    return 1 if wrong or fast_fail.self_test() else 0


def check(flavour, machine, objdump, readobj, dll, compile_commands, version, pdbutil, symbolizer):
    failures = []
    fail = failures.append
    rules = FLAVOURS[flavour]

    # The machine
    headers = run(readobj, "--file-headers", dll)
    found_machine = re.search(r"^\s*Machine: \S+ \((0x[0-9A-Fa-f]+)\)", headers, re.MULTILINE)
    found_machine = int(found_machine.group(1), 16) if found_machine else None
    if found_machine != MACHINES[machine]:
        fail(f"the DLL is for machine {found_machine and hex(found_machine)}, not {machine} ({MACHINES[machine]:#x})")

    # Exports
    private = run(objdump, "-p", dll)
    table = private.split("Export Table:")[1] if "Export Table:" in private else ""
    if not re.search(r"^\s*DLL name: PlatformHelpers\.dll$", table, re.MULTILINE):
        fail("the export directory does not name PlatformHelpers.dll")
    exports = []
    for line in table.splitlines():
        row = re.match(r"^\s+(\d+)\s+(0x[0-9a-f]+)\s*(\S*)$", line)
        if row:
            exports.append((int(row.group(1)), int(row.group(2), 16), row.group(3)))
    names = [name for _, _, name in exports]
    if names != EXPORTS:
        fail(f"exports {names} are not exactly {EXPORTS}")
    if [ordinal for ordinal, _, _ in exports] != list(range(1, 8)):
        fail(f"ordinals {[o for o, _, _ in exports]} are not 1 to 7 in sorted order")
    code = [(start, start + size) for _, start, size, flags in sections(readobj, dll) if flags & IMAGE_SCN_MEM_EXECUTE]
    image_base = number(run(readobj, "--file-headers", dll), "ImageBase")
    for ordinal, rva, name in exports:
        if not name:
            fail(f"ordinal {ordinal} is exported without a name")
        if not any(start <= rva < end for start, end in code):
            fail(f"{name or ordinal} does not point at code: a data export")
            continue
        start = image_base + rva
        disassembly = run(objdump, "-d", "--no-show-raw-insn", f"--start-address={start:#x}",
                          f"--stop-address={start + fast_path.LINE:#x}", dll)
        failures.extend(fast_path.check(name, disassembly, machine))
        print(f"export {ordinal} {name}: fast path {fast_path.describe(disassembly, machine)}")

    # Imports
    modules = imported(readobj, dll)
    failures.extend(import_failures(flavour, modules))
    print("imports, each with the code that needs it:")
    for module, functions in modules.items():
        for function in functions:
            print(f"  {module}!{function}: {IMPORTS[flavour].get(module.lower(), {}).get(function, 'NOT ALLOWED')}")

    # A quiet module
    if number(headers, "TLSTableRVA") or number(headers, "TLSTableSize"):
        fail("the DLL has a TLS directory")
    for name, *_ in sections(readobj, dll):
        if name in (".ctors", ".CRT", ".tls"):
            fail(f"the DLL has a {name} section")

    # Hardening
    # The optional header's characteristics block is the one that lists IMAGE_DLL_CHARACTERISTICS_ flags.
    block = re.search(r"Characteristics \[ \((0x[0-9A-Fa-f]+)\)\n\s+IMAGE_DLL_CHARACTERISTICS_", headers)
    characteristics = int(block.group(1), 16) if block else 0
    for name, bit in DLL_CHARACTERISTICS.items():
        if not characteristics & bit:
            fail(f"IMAGE_DLLCHARACTERISTICS_{name} is not set")
    config = run(readobj, "--coff-load-config", dll)
    if not number(config, "GuardCFFunctionCount"):
        fail("the guard function table is empty")
    guard_flags = re.search(r"GuardFlags \[ \((0x[0-9A-Fa-f]+)\)", config)
    flags = int(guard_flags.group(1), 16) if guard_flags else 0
    if flags & (GUARD_CF_INSTRUMENTED | GUARD_CF_FUNCTION_TABLE_PRESENT) != (GUARD_CF_INSTRUMENTED
                                                                             | GUARD_CF_FUNCTION_TABLE_PRESENT):
        fail(f"GuardFlags 0x{flags:x} do not show the instrumentation and the function table")
    if not number(config, "GuardCFCheckFunction") or not number(config, "GuardCFCheckDispatch"):
        fail("the guard check and dispatch pointers are missing from the load configuration")
    read = reader(readobj, dll, image_base)
    if flavour == "msvc":
        eh_failures, eh_report = eh_continuation.check(objdump, readobj, dll, image_base, read, config, machine,
                                                       [(image_base + start, image_base + end) for start, end in code])
        failures.extend(eh_failures)
        print(eh_report)
    cookie = number(config, "SecurityCookie")
    if not cookie:
        fail("the load configuration names no stack cookie: the loader cannot randomise it")
    else:
        names = symbol_names(symbolizer, dll)
        cookie_failures, cookie_report = stack_cookies.check(objdump, readobj, dll, image_base, cookie,
                                                             quadwords(read), names, machine,
                                                             number(config, "GuardCFCheckFunction"))
        failures.extend(cookie_failures)
        if not cookie_report and not cookie_failures:
            fail("no function hands its stack frame to the platform: the check found no platform calls")
        print(f"stack cookie at {cookie:#x}; the functions that hand their stack frame to the platform:")
        for line in cookie_report:
            print(f"  {line}")
    record = codeview_record(readobj, dll)
    if record:
        pdb = os.path.join(os.path.dirname(dll), os.path.basename(record[2].replace("\\", "/")))
        section_addresses = [image_base + address for _, address, _, _ in sections(readobj, dll)]
        fast_fail_failures, fast_fail_report = fast_fail.check(flavour, machine, objdump, pdbutil, pdb, dll,
                                                               section_addresses)
        failures.extend(fast_fail_failures)
        if fast_fail_report:
            print(fast_fail_report)
    cet = "IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT" in run(readobj, "--coff-debug-directory", dll)
    print(f"DllCharacteristics 0x{characteristics:x}: "
          f"{' '.join(name for name, bit in DLL_CHARACTERISTICS.items() if characteristics & bit)}; "
          f"CET shadow-stack compatible: {'yes' if cet else 'no'}; load configuration: SecurityCookie "
          f"{cookie and hex(cookie)}, GuardCFFunctionCount {number(config, 'GuardCFFunctionCount')}, "
          f"GuardFlags 0x{flags:x}")
    if machine == "x64" and not cet:
        fail("the DLL is not marked CET shadow-stack compatible")
    if machine != "x64" and cet:
        fail(f"the DLL is marked CET shadow-stack compatible, which is x86 only, on {machine}")

    # The DLL's own translation units: those of the targets linked into it.
    dll_targets = r"CMakeFiles/(PlatformHelpers|platformhelpers_(winrt|os|module_runtime))\.dir/"
    units = [entry for entry in json.load(open(compile_commands))
             if entry["file"].endswith(".cpp")
             and re.search(dll_targets, entry.get("output", "") or entry.get("command", ""))]
    if not units:
        fail("no translation units of the DLL in the compilation database")
    for entry in units:
        command = entry.get("command") or " ".join(entry.get("arguments", []))
        for flag in rules["flags"]:
            if flag not in command.split():
                fail(f"{entry['file']} is compiled without {flag}")

    # The exceptions: the projection's types under the projection's names
    thrown_failures, thrown = thrown_types.failures("msvc" if flavour == "msvc" else "itanium", open(dll, "rb").read())
    failures.extend(thrown_failures)
    print(f"thrown types of namespace winrt: {', '.join(thrown)}")

    check_shipping(fail, readobj, dll, image_base, exports, version, pdbutil, symbolizer)

    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{dll}: machine {found_machine and hex(found_machine)}, {len(exports)} exports, {len(modules)} imported "
          f"modules, {len(units)} translation units, GuardFlags 0x{flags:x}, DllCharacteristics "
          f"0x{characteristics:x}: {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) == 5 and sys.argv[1] == "--imports":
        _, _, flavour, readobj, dll = sys.argv
        found = imported(readobj, dll)
        for failure in import_failures(flavour, found):
            print(f"FAIL: {failure}")
        sys.exit(1 if import_failures(flavour, found) else 0)
    sys.exit(check(*sys.argv[1:10]))
