// A DLL built as the GNU flavour's was before its stack protector's guard and check were its own: with
// libssp's. The contract check must refuse it (contract.pe.refuses-libssp).

extern "C" __declspec(dllexport) int Fill(int const count) {
    char buffer[16];
    char* volatile target = buffer;
    for (int i = 0; i < count && i < 16; ++i) {
        target[i] = 'x';
    }
    return buffer[0];
}
