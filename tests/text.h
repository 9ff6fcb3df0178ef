// A short text in a buffer of its own, for the cases both harnesses compile (case.h): the MSVC-ABI host has
// no std::string. What does not fit is cut, never written past the buffer.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

// Where there is a C++ standard library (not in the MSVC-ABI flavour here), a text prints as GoogleTest
// shows values.
#if __has_include(<ostream>)
#define PLATFORMHELPERS_TEXT_PRINTS 1
#include <ostream>
#endif

namespace text {

class Text {
public:
    static constexpr size_t kCapacity = 1024;
    static constexpr size_t npos = static_cast<size_t>(-1);

    Text() { buffer_[0] = '\0'; }
    Text(char const* const text) { // NOLINT: implicit, so that a literal is a Text
        buffer_[0] = '\0';
        Append(text);
    }

    Text& Append(char const* const text) {
        size_t const length = size();
        snprintf(buffer_ + length, kCapacity - length, "%s", text ? text : "");
        return *this;
    }
    Text& Append(char const unit) {
        char const one[2] = {unit, '\0'};
        return Append(one);
    }
    // Appends as printf writes.
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#endif
    Text& Format(char const* const format, ...) {
        size_t const length = size();
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(buffer_ + length, kCapacity - length, format, arguments);
        va_end(arguments);
        return *this;
    }

    char const* c_str() const { return buffer_; }
    size_t size() const { return strlen(buffer_); }
    bool empty() const { return buffer_[0] == '\0'; }
    // Where `part` first begins, or npos.
    size_t Find(char const* const part) const {
        char const* const found = strstr(buffer_, part);
        return found ? static_cast<size_t>(found - buffer_) : npos;
    }
    // The buffer, for a function that writes a text into it; kCapacity bytes.
    char* buffer() { return buffer_; }

private:
    char buffer_[kCapacity];
};

inline bool operator==(Text const& left, Text const& right) {
    return strcmp(left.c_str(), right.c_str()) == 0;
}
inline bool operator==(Text const& left, char const* const right) {
    return strcmp(left.c_str(), right) == 0;
}
inline bool operator==(char const* const left, Text const& right) {
    return right == left;
}
inline bool operator!=(Text const& left, Text const& right) {
    return !(left == right);
}
inline bool operator!=(Text const& left, char const* const right) {
    return !(left == right);
}
inline bool operator!=(char const* const left, Text const& right) {
    return !(right == left);
}
inline Text operator+(Text left, char const* const right) {
    return left.Append(right);
}

#if defined(PLATFORMHELPERS_TEXT_PRINTS)
// As GoogleTest shows a value that failed a check.
inline void PrintTo(Text const& text, std::ostream* const out) {
    *out << '"' << text.c_str() << '"';
}
inline std::ostream& operator<<(std::ostream& out, Text const& text) {
    return out << text.c_str();
}
#endif

} // namespace text
