// trust-check: asks the platform's own trust check of signed code, WinVerifyTrust with the Authenticode
// policy (WINTRUST_ACTION_GENERIC_VERIFY_V2; no revocation checks, no user interface), about each FILE, as a
// policy that allows only signed code asks it, and compares its answer with the one expected:
//
//   trust-check EXPECTED FILE [EXPECTED FILE]...
//
// EXPECTED is an HRESULT in hex: 0 for a file signed and intact, 800B0100 (TRUST_E_NOSIGNATURE) for an
// unsigned one, 80096010 (TRUST_E_BAD_DIGEST) for a signed file changed after signing. Prints one line per
// file and exits with 1 if any answer differs. Whether the certificate chains to a trusted root is not asked
// here: Wine accepts any root (the release tests check the chain with osslsigncode verify -CAfile).

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

long VerifyFile(wchar_t const* path) {
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    long const result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        fprintf(stderr, "usage: trust-check EXPECTED FILE [EXPECTED FILE]...\n");
        return 64;
    }
    int wrong = 0;
    for (int index = 1; index + 1 < argc; index += 2) {
        unsigned long const expected = strtoul(argv[index], nullptr, 16);
        wchar_t path[1024];
        if (MultiByteToWideChar(CP_ACP, 0, argv[index + 1], -1, path, 1024) == 0) {
            fprintf(stderr, "the path %s is too long\n", argv[index + 1]);
            return 64;
        }
        unsigned long const answer = static_cast<unsigned long>(VerifyFile(path));
        bool const as_expected = answer == expected;
        printf("%s: WinVerifyTrust 0x%08lX, expected 0x%08lX: %s\n", argv[index + 1], answer, expected,
               as_expected ? "ok" : "WRONG");
        wrong += as_expected ? 0 : 1;
    }
    return wrong ? 1 : 0;
}
