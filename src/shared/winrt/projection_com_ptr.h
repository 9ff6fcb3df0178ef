// An owning reference to a platform object: released when it goes. Beside winrt/errors.h, whose exceptions
// hold one; the projection holds its references in it too.
#pragma once

#include "projection_abi.h"

#include <utility>

namespace projection {

template <typename Interface>
class com_ptr {
public:
    com_ptr() noexcept = default;
    // Takes over the reference `owned` holds (null for none).
    explicit com_ptr(Interface* const owned) noexcept : object_(owned) {}
    // Copies share the object, with one more reference: copy() says so where it happens.
    com_ptr(com_ptr const&) = delete;
    com_ptr& operator=(com_ptr const&) = delete;
    com_ptr(com_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    com_ptr& operator=(com_ptr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.object_, nullptr));
        }
        return *this;
    }
    ~com_ptr() { reset(); }

    Interface* get() const noexcept { return object_; }
    Interface* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Another reference to the same object.
    com_ptr copy() const noexcept {
        if (object_) {
            object_->AddRef();
        }
        return com_ptr(object_);
    }

    // Owns the reference a platform call wrote to its out-parameter, but only if the call succeeded: after a
    // failure the out-parameter may hold anything, and is left alone.
    static com_ptr from_call(hresult_abi const result, void* const written) noexcept {
        return com_ptr(result >= 0 ? static_cast<Interface*>(written) : nullptr);
    }

    // Releases what it holds, then holds `owned`.
    void reset(Interface* const owned = nullptr) noexcept {
        if (Interface* const previous = std::exchange(object_, owned)) {
            previous->Release();
        }
    }

private:
    Interface* object_{};
};

} // namespace projection
