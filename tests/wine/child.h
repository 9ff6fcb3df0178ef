// Runs the tests' child (child.cpp, beside the test host) in a process of its own.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace child {

// The child's exit code; what it printed on its standard output goes to *output if given.
inline DWORD Run(std::string const& arguments, std::string* const output = nullptr) {
    std::string command = "platformhelpers-test-child.exe " + arguments;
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
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "the child did not start: error " << GetLastError();
        CloseHandle(read);
        CloseHandle(write);
        return 0;
    }
    CloseHandle(write);
    std::string printed;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got) {
        printed.append(buffer, got);
    }
    CloseHandle(read);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (output) {
        *output = printed;
    }
    return code;
}

} // namespace child
