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

// What a debugger saw of a process that ended: its exit code and the last fast fail it raised.
struct Debugged {
    bool started; // false: CreateProcess failed, with `error`
    DWORD error;
    DWORD exit_code;
    bool failed_fast;      // an exception STATUS_STACK_BUFFER_OVERRUN (0xC0000409) was raised
    bool first_chance;     // it came as a first chance (a fast fail comes as a second chance only)
    bool continuable;      // it could be continued (a fast fail cannot)
    DWORD parameters;      // its NumberParameters
    ULONG_PTR fast_fail;   // its ExceptionInformation[0]: the fast-fail code
};

// Runs `command` (CreateProcess may write into it) under this process as its debugger, with this process's
// standard handles, until it ends: as a debugger sees a fast fail, whose code the exit status does not show.
inline Debugged RunDebugged(char* const command) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                        &startup, &child)) {
        return {false, GetLastError(), 0, false, false, false, 0, 0};
    }
    Debugged seen{true, 0, 0, false, false, false, 0, 0};
    for (bool ended = false; !ended;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 60000)) {
            TerminateProcess(child.hProcess, 0xDEAD);
            break;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT: {
            EXCEPTION_RECORD const& record = event.u.Exception.ExceptionRecord;
            if (record.ExceptionCode == 0xC0000409) {
                seen.failed_fast = true;
                seen.first_chance = event.u.Exception.dwFirstChance != 0;
                seen.continuable = (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
                seen.parameters = record.NumberParameters;
                seen.fast_fail = record.NumberParameters ? record.ExceptionInformation[0] : 0;
            }
            // The loader's breakpoint is the debugger's to take; every other exception is the child's own.
            if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) {
                CloseHandle(event.u.CreateProcessInfo.hFile);
            }
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) {
                CloseHandle(event.u.LoadDll.hFile);
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            seen.exit_code = event.u.ExitProcess.dwExitCode;
            ended = true;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    WaitForSingleObject(child.hProcess, 30000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return seen;
}

} // namespace process
