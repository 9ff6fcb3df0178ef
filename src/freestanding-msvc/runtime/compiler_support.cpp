// What the compiler's own code refers to, as MSVC's static runtime supplies it: the marker of floating-point
// use, and the stack probe of stack frames larger than a page.

extern "C" {
int _fltused = 0x9875;
}

// __chkstk: called with the stack frame's size in rax before a stack frame of more than a page is made, it touches each
// page from the caller's stack pointer down, so that the guard page moves in order. It keeps every register.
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
