// An owning reference to a platform object: released when it goes out of scope.
#pragma once

#include <utility>

namespace winrt::impl {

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

    // The slot a platform call fills with a new reference; whatever was held before is released.
    void** put_void() noexcept {
        reset();
        return reinterpret_cast<void**>(&object_);
    }

    // Gives up ownership without releasing.
    Interface* detach() noexcept { return std::exchange(object_, nullptr); }

    void reset() noexcept {
        if (auto* object = std::exchange(object_, nullptr)) {
            object->Release();
        }
    }

private:
    Interface* object_{};
};

} // namespace winrt::impl
