// Runs a command line in a process of its own and reads what it writes to its standard output through a
// pipe, for the test hosts of both ABIs (it needs no C++ standard library, which the MSVC-ABI host has not).
#pragma once

#include <windows.h>

namespace process {

struct Result {
    bool started;   // false: CreateProcess failed, with `error`
    DWORD error;
    DWORD exit_code;
};

// Runs `command` (CreateProcess may write into it) with this process's standard input and error, and hands
// each piece of its standard output to on_output(data, size) until it closes it; then waits for it to end.
template <typename OnOutput>
Result Run(char* const command, OnOutput const& on_output) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    CreatePipe(&read, &write, &inherit, 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        DWORD const error = GetLastError();
        CloseHandle(read);
        CloseHandle(write);
        return {false, error, 0};
    }
    CloseHandle(write);
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got) {
        on_output(buffer, got);
    }
    CloseHandle(read);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return {true, 0, code};
}

} // namespace process
