// The thread's error information on Windows, for the stand-in's own failures: kept here, never given to the
// real combase.

#include "internal.h"

#include <utility>

namespace standin {
namespace {

UnknownVtbl const& VtblOf(void* const object) {
    return *static_cast<UnknownVtbl const* const*>(object)[0];
}

struct ThreadErrorInfo {
    void* info = nullptr;
    ~ThreadErrorInfo() { Replace(nullptr); }
    void Replace(void* const replacement) {
        if (replacement) {
            VtblOf(replacement).AddRef(replacement);
        }
        if (void* const previous = std::exchange(info, replacement)) {
            VtblOf(previous).Release(previous);
        }
    }
};
thread_local ThreadErrorInfo t_error;

} // namespace

void SetThreadErrorInfo(void* const info) {
    t_error.Replace(info);
}

void* TakeThreadErrorInfo() {
    return std::exchange(t_error.info, nullptr);
}

} // namespace standin
