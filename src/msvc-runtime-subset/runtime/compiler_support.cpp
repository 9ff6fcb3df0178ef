// What the compiler's own code refers to, as MSVC's static runtime supplies it: the marker of floating-point
// use, and the stack probe of stack frames larger than a page.

extern "C" {
int _fltused = 0x9875;
}

#if defined(__aarch64__) || defined(_M_ARM64)

// __chkstk on ARM64: called with the stack frame's size divided by 16 in x15 before a stack frame of more
// than a page is made (the caller subtracts it from sp afterwards), it touches each page from sp down, so
// that the guard page moves in order. It keeps x15 and every other register but x16, x17 and the flags.
asm(R"(
    .text
    .globl __chkstk
    .p2align 2
__chkstk:
    lsl x16, x15, #4
    mov x17, sp
1:
    sub x17, x17, #1, lsl #12
    subs x16, x16, #1, lsl #12
    ldr xzr, [x17]
    b.gt 1b
    ret
)");

#else

// __chkstk on x64: called with the stack frame's size in rax before a stack frame of more than a page is
// made, it touches each page from the caller's stack pointer down, so that the guard page moves in order. It
// keeps every register.
asm(R"(
    .text
    .globl __chkstk
    .p2align 4
__chkstk:
    pushq %rcx
    pushq %rax
    leaq 24(%rsp), %rcx
    cmpq $0x1000, %rax
    jb 2f
1:
    subq $0x1000, %rcx
    orq $0, (%rcx)
    subq $0x1000, %rax
    cmpq $0x1000, %rax
    ja 1b
2:
    subq %rax, %rcx
    orq $0, (%rcx)
    popq %rax
    popq %rcx
    retq
)");

#endif
