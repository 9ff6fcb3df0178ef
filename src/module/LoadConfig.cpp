// The load configuration directory (IMAGE_LOAD_CONFIG_DIRECTORY64), which neither mingw-w64's C runtime nor
// the MSVC runtime subset (src/msvc-runtime-subset) provides (MSVC's own runtime does, and this file is then
// not built):
// through it the loader finds the control-flow guard tables the linker writes (__guard_fids_table and its
// relatives, and __guard_flags), and the two guard function pointers it replaces when the process enforces
// the guard. It also names the module's stack cookie, which the loader randomises before the entry point
// runs: /GS's __security_cookie in the MSVC ABI, the stack protector's __stack_chk_guard in the GNU ABI
// (StackGuard.cpp). Laid out as the PE format documents it; assembly, because __guard_flags is an absolute
// linker symbol that no C++ constant initialiser can hold.
//
// Until the loader replaces them, the check is a no-op and the dispatch a plain jump to the target: in rax on
// x64, in x15 on ARM64 (where the compiler calls the check with the target in x15, and no dispatch).

#if defined(_MSC_VER)
#define PLATFORMHELPERS_SECURITY_COOKIE "__security_cookie"
#else
#define PLATFORMHELPERS_SECURITY_COOKIE "__stack_chk_guard"
#endif

// The dispatch's jump to the target, per architecture.
#if defined(__aarch64__) || defined(_M_ARM64)
#define PLATFORMHELPERS_GUARD_DISPATCH_JUMP "br x15"
#else
#define PLATFORMHELPERS_GUARD_DISPATCH_JUMP "jmp *%rax"
#endif

asm(R"(
    .text
    .p2align 4
platformhelpers_guard_check_icall_nop:
    ret
    .p2align 4
platformhelpers_guard_dispatch_icall_nop:
    )" PLATFORMHELPERS_GUARD_DISPATCH_JUMP R"(
)");

asm(R"(
    .section .00cfg,"dr"
    .p2align 3
    .globl __guard_check_icall_fptr
__guard_check_icall_fptr:
    .quad platformhelpers_guard_check_icall_nop
    .globl __guard_dispatch_icall_fptr
__guard_dispatch_icall_fptr:
    .quad platformhelpers_guard_dispatch_icall_nop

    .section .rdata,"dr"
    .p2align 3
    .globl _load_config_used
_load_config_used:
    .long 0x140                            /* Size */
    .long 0                                /* TimeDateStamp */
    .short 0, 0                            /* MajorVersion, MinorVersion */
    .long 0, 0                             /* GlobalFlagsClear, GlobalFlagsSet */
    .long 0                                /* CriticalSectionDefaultTimeout */
    .quad 0, 0                             /* DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold */
    .quad 0                                /* LockPrefixTable */
    .quad 0, 0, 0                          /* MaximumAllocationSize, VirtualMemoryThreshold, ProcessAffinityMask */
    .long 0                                /* ProcessHeapFlags */
    .short 0, 0                            /* CSDVersion, DependentLoadFlags */
    .quad 0                                /* EditList */
    .quad )" PLATFORMHELPERS_SECURITY_COOKIE R"(                   /* SecurityCookie */
    .quad 0, 0                             /* SEHandlerTable, SEHandlerCount (x86 only) */
    .quad __guard_check_icall_fptr         /* GuardCFCheckFunctionPointer */
    .quad __guard_dispatch_icall_fptr      /* GuardCFDispatchFunctionPointer */
    .quad __guard_fids_table               /* GuardCFFunctionTable */
    .quad __guard_fids_count               /* GuardCFFunctionCount */
    .long __guard_flags                    /* GuardFlags */
    .short 0, 0                            /* CodeIntegrity.Flags, .Catalog */
    .long 0, 0                             /* CodeIntegrity.CatalogOffset, .Reserved */
    .quad __guard_iat_table                /* GuardAddressTakenIatEntryTable */
    .quad __guard_iat_count                /* GuardAddressTakenIatEntryCount */
    .quad __guard_longjmp_table            /* GuardLongJumpTargetTable */
    .quad __guard_longjmp_count            /* GuardLongJumpTargetCount */
    .quad 0                                /* DynamicValueRelocTable */
    .quad 0                                /* CHPEMetadataPointer */
    .quad 0, 0                             /* GuardRFFailureRoutine, GuardRFFailureRoutineFunctionPointer */
    .long 0                                /* DynamicValueRelocTableOffset */
    .short 0, 0                            /* DynamicValueRelocTableSection, Reserved2 */
    .quad 0                                /* GuardRFVerifyStackPointerFunctionPointer */
    .long 0, 0                             /* HotPatchTableOffset, Reserved3 */
    .quad 0                                /* EnclaveConfigurationPointer */
    .quad 0                                /* VolatileMetadataPointer */
    .quad __guard_eh_cont_table            /* GuardEHContinuationTable */
    .quad __guard_eh_cont_count            /* GuardEHContinuationCount */
    .quad 0, 0, 0                          /* GuardXFGCheck/Dispatch/TableDispatchFunctionPointer */
    .quad 0                                /* CastGuardOsDeterminedFailureMode */
    .quad 0                                /* GuardMemcpyFunctionPointer */
)");
