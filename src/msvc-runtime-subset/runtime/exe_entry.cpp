// A program's entry point, in place of MSVC's mainCRTStartup: the stack cookie, the program's arguments from
// the Universal C Runtime, its static initialisers, main, and exit (which flushes the C runtime's streams).

extern "C" {
using initialiser = void(__cdecl*)();
void __cdecl _initterm(initialiser* first, initialiser* last);
int __cdecl _configure_narrow_argv(int mode);
int __cdecl _initialize_narrow_environment();
int* __cdecl __p___argc();
char*** __cdecl __p___argv();
[[noreturn]] void __cdecl exit(int code);
void __security_init_cookie();
}

int main(int argc, char** argv);

// The bounds of the static initialisers the compiler lists in .CRT$XCU; the linker sorts the sections.
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
extern "C" __declspec(allocate(".CRT$XCA")) initialiser __xc_a[] = {nullptr};
extern "C" __declspec(allocate(".CRT$XCZ")) initialiser __xc_z[] = {nullptr};

extern "C" int mainCRTStartup() {
    __security_init_cookie();
    _configure_narrow_argv(1); // _crt_argv_unexpanded_arguments
    _initialize_narrow_environment();
    _initterm(__xc_a, __xc_z);
    exit(main(*__p___argc(), *__p___argv()));
}
