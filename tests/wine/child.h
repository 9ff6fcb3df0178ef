// Runs the tests' child (child.cpp, beside the test host) in a process of its own, for the cases every
// harness compiles (case.h).
#pragma once

#include "case.h"
#include "wine/process.h"

#include <windows.h>

#include <string.h>

namespace child {

// The child's exit code; what it printed on its standard output goes to *output if given (as much as a
// text holds).
inline DWORD Run(char const* const arguments, text::Text* const output = nullptr) {
    text::Text command = text::Text("platformhelpers-test-child.exe ") + arguments;
    text::Text printed;
    process::Result const ran = process::Run(command.buffer(), [&](char const* const data, DWORD const size) {
        char piece[513];
        DWORD const kept = size < sizeof(piece) - 1 ? size : static_cast<DWORD>(sizeof(piece) - 1);
        memcpy(piece, data, kept);
        piece[kept] = '\0';
        printed.Append(piece);
    });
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
inline process::Debugged RunDebugged(char const* const arguments) {
    text::Text command = text::Text("platformhelpers-test-child.exe ") + arguments;
    process::Debugged const seen = process::RunDebugged(command.buffer());
    if (!seen.started) {
        ADD_FAILURE() << "the child did not start under the debugger: error " << seen.error;
    }
    return seen;
}

} // namespace child
