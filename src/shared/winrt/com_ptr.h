// An owning reference to a platform object: released when it goes out of scope.
#pragma once

#include "winrt/abi.h"

#include <utility>

namespace projection {

template <typename Interface>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(com_ptr const&) = delete;
    com_ptr& operator=(com_ptr const&) = delete;
    com_ptr(com_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~com_ptr() { reset(); }

    Interface* get() const noexcept { return object_; }
    Interface* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Owns the reference a platform call wrote to its out-parameter, but only if the call succeeded: after a
    // failure the out-parameter may hold anything, and is left alone.
    static com_ptr from_call(hresult_abi const result, void* const written) noexcept {
        com_ptr owner;
        if (result >= 0) {
            owner.object_ = static_cast<Interface*>(written);
        }
        return owner;
    }

    void reset() noexcept {
        if (auto* object = std::exchange(object_, nullptr)) {
            object->Release();
        }
    }

private:
    Interface* object_{};
};

} // namespace projection
