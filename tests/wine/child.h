// Runs the tests' child (child.cpp, beside the test host) in a process of its own.
#pragma once

#include "wine/process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace child {

// The child's exit code; what it printed on its standard output goes to *output if given.
inline DWORD Run(std::string const& arguments, std::string* const output = nullptr) {
    std::string command = "platformhelpers-test-child.exe " + arguments;
    std::string printed;
    process::Result const ran =
        process::Run(command.data(), [&](char const* const data, DWORD const size) { printed.append(data, size); });
    if (!ran.started) {
        ADD_FAILURE() << "the child did not start: error " << ran.error;
        return 0;
    }
    if (output) {
        *output = printed;
    }
    return ran.exit_code;
}

// What a debugger saw of the child (process::RunDebugged).
inline process::Debugged RunDebugged(std::string const& arguments) {
    std::string command = "platformhelpers-test-child.exe " + arguments;
    process::Debugged const seen = process::RunDebugged(command.data());
    if (!seen.started) {
        ADD_FAILURE() << "the child did not start under the debugger: error " << seen.error;
    }
    return seen;
}

} // namespace child
