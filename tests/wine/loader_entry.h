// What the Windows loader records of a loaded module, read from its own list (the process environment block's
// loader data), as the public layout of the 64-bit structures gives it: for tests that check what a module
// asked of the loader.
#pragma once

#include <windows.h>

#include <wchar.h>

#include <cstddef>
#include <cstdint>

namespace loader_entry {

// The loader's flag for a module whose DllMain gets no thread attach and detach notifications
// (LDRP_DONT_CALL_FOR_THREADS, which DisableThreadLibraryCalls sets).
constexpr std::uint32_t kNoThreadNotifications = 0x00040000;

// A counted UTF-16 string, as the loader keeps names.
struct CountedName {
    unsigned short Length; // in bytes
    unsigned short MaximumLength;
    wchar_t* Buffer;
};

struct Entry {
    LIST_ENTRY in_load_order;             // +0x00
    LIST_ENTRY in_memory_order;           // +0x10
    LIST_ENTRY in_initialization_order;   // +0x20
    void* base;                           // +0x30
    void* entry_point;                    // +0x38
    std::uint32_t image_size;             // +0x40
    std::uint32_t padding;
    CountedName full_name;                // +0x48
    CountedName base_name;                // +0x58
    std::uint32_t flags;                  // +0x68
    unsigned short load_count;            // +0x6C: how many loads the module has had, less its frees
};
static_assert(offsetof(Entry, flags) == 0x68);
static_assert(offsetof(Entry, load_count) == 0x6C);

// The loader's entry of the loaded module named `file` ("PlatformHelpers.dll"); null if none is loaded.
inline Entry const* EntryOf(wchar_t const* const file) {
    auto* const teb = reinterpret_cast<unsigned char*>(NtCurrentTeb());
    auto* const peb = *reinterpret_cast<unsigned char**>(teb + 0x60);
    auto* const loader_data = *reinterpret_cast<unsigned char**>(peb + 0x18);
    auto* const list = reinterpret_cast<LIST_ENTRY*>(loader_data + 0x10); // the modules in load order
    for (LIST_ENTRY* link = list->Flink; link != list; link = link->Flink) {
        auto const* const entry = reinterpret_cast<Entry const*>(link);
        std::size_t const length = entry->base_name.Length / sizeof(wchar_t);
        if (length == wcslen(file) && _wcsnicmp(entry->base_name.Buffer, file, length) == 0) {
            return entry;
        }
    }
    return nullptr;
}

// The loader's flags of the loaded module named `file`; false if none is loaded.
inline bool FlagsOf(wchar_t const* const file, std::uint32_t* const flags) {
    Entry const* const entry = EntryOf(file);
    if (entry) {
        *flags = entry->flags;
    }
    return entry != nullptr;
}

// The load count of the loaded module named `file`; false if none is loaded.
inline bool LoadCountOf(wchar_t const* const file, unsigned short* const count) {
    Entry const* const entry = EntryOf(file);
    if (entry) {
        *count = entry->load_count;
    }
    return entry != nullptr;
}

} // namespace loader_entry
