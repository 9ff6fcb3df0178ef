/* An MSVC-ABI program with no C runtime start-up of its own: prints through the Universal C Runtime and
   ends with exit code 42. */
int __cdecl puts(const char* text);

int mainCRTStartup(void) {
    puts("MSVC-ABI check ran");
    return 42;
}
