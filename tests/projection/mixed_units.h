// A host whose units hold both declarations of the exception types: mixed_platform_unit.cpp includes the
// platform's header (the tests' declaration of it, winrt/base.h here) before the library's, and
// mixed_library_unit.cpp includes the library's header alone. Each unit reads the library's failures, and
// makes failures of its own, through its own declaration's inline members; what it saw crosses into the
// cases (mixed_declarations_tests.cpp) as plain data. The two units are compiled without optimisation, so
// that every inline member they use is emitted, and linked in both orders (a linker keeps the first body of a
// name it meets).
#pragma once

#include <cstdint>

namespace mixed {

struct Seen {
    bool caught = false;
    std::int32_t code = 0;
    std::uint32_t size = 0;   // message()'s code units
    char16_t units[64] = {};  // the first of them
    bool copies_agree = false; // a copy, an assigned copy and a moved one answer the same
};

// The library's failure, whatever the platform made of it, caught as hresult_access_denied and read.
Seen PlatformUnitCatches();
Seen LibraryUnitCatches();

// A winrt::hresult_access_denied the unit makes itself, and a winrt::hresult_error made from a code, read.
struct Made {
    Seen type;
    Seen from_code;
};
Made PlatformUnitMakes();
Made LibraryUnitMakes();

} // namespace mixed
