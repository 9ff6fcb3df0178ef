// The thread's error information on Windows is the real combase's: the stand-in's failures are handed to it
// with SetErrorInfo, as a class module's are, and combase gives them back when the thread ends.
//
// (Never a thread_local with a destructor here: mingw's emulated TLS frees a thread's block before it runs
// the destructors of what the block held, so such a destructor reads freed memory.)

#include "combase_windows.h"
#include "internal.h"

namespace standin {

void SetThreadErrorInfo(void* const info) {
    using Function = HRESULT(__stdcall*)(std::uint32_t, void*);
    static auto const set_error_info = CombaseEntry<Function>("SetErrorInfo");
    set_error_info(0, info);
}

void* TakeThreadErrorInfo() {
    using Function = HRESULT(__stdcall*)(std::uint32_t, void**);
    static auto const get_error_info = CombaseEntry<Function>("GetErrorInfo");
    void* info = nullptr;
    return get_error_info(0, &info) == S_OK ? info : nullptr;
}

} // namespace standin
