// Reaches the stand-in runtime's controls from a test, with its functions looked up by name: on POSIX the
// same combase.so the library loads, found the same way (beside the library); on Windows the class module
// StandinClasses.dll beside the test, the same file the registry names.
#pragma once

#include "standin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "text.h"

#include <winrt/errors.h>

#include <atomic>
#include <cstdint>

#include <stdio.h>
#include <stdlib.h>

namespace standin {

#if defined(_WIN32)
inline constexpr char kRuntimeModule[] = "StandinClasses.dll";
inline constexpr char kModuleSuffix[] = ".dll";
// Whose error information describes a failed activation. Under Wine the stand-in's class module describes
// ApiInformation's, behind Wine's combase; the haptics class is unknown to Wine's combase itself, which
// leaves none.
inline constexpr char kApiInformationFailureOrigin[] = "StandinClasses";
inline constexpr char kWaveformsFailureOrigin[] = "";
// Whether combase originates a failure it is asked to (RoOriginateLanguageException): Wine's does nothing.
inline constexpr bool kOriginates = false;
// Whether the stand-in counts the multithreaded apartment's users (StandinMtaUsages): where it is combase.
inline constexpr bool kCountsApartmentUsage = false;
// Whether the haptics class is found by the fallback, in the class module beside the host
// (Windows.Devices.Haptics): Wine's combase does not know it. On POSIX the stand-in's combase yields it.
inline constexpr bool kHapticsClassFromAModule = true;
inline void* OpenModule(char const* const file) { return LoadLibraryA(file); }
inline void* FindFunction(void* const module, char const* const name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
// Whether a module is loaded in this process, without loading it.
inline bool IsLoaded(char const* const file) { return GetModuleHandleA(file) != nullptr; }
#else
inline constexpr char kRuntimeModule[] = "combase.so";
inline constexpr char kModuleSuffix[] = ".so";
inline constexpr char kApiInformationFailureOrigin[] = "combase";
inline constexpr char kWaveformsFailureOrigin[] = "combase";
inline constexpr bool kOriginates = true;
inline constexpr bool kCountsApartmentUsage = true;
inline constexpr bool kHapticsClassFromAModule = false;
inline void* OpenModule(char const* const file) { return dlopen(file, RTLD_NOW); }
inline void* FindFunction(void* const module, char const* const name) { return dlsym(module, name); }
inline bool IsLoaded(char const* const file) {
    void* const handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}
#endif

// Opened on first use. Not a function-local static: its initialisation would need a static runtime the
// MSVC-ABI host has not. Two threads that both open it get the same module.
inline std::atomic<void*> g_runtime{nullptr};

inline void* Runtime() {
    void* module = g_runtime.load(std::memory_order_acquire);
    if (!module) {
        module = OpenModule(kRuntimeModule);
        if (!module) {
            fprintf(stderr, "the stand-in runtime %s is not reachable\n", kRuntimeModule);
            abort();
        }
        g_runtime.store(module, std::memory_order_release);
    }
    return module;
}

template <typename Function>
Function* Lookup(char const* const name) {
    auto* const function = reinterpret_cast<Function*>(FindFunction(Runtime(), name));
    if (!function) {
        fprintf(stderr, "the stand-in runtime lacks %s\n", name);
        abort();
    }
    return function;
}

// STANDIN(StandinCalls)("IsApiContractPresent")
#define STANDIN(name) ::standin::Lookup<decltype(name)>(#name)

// A module's file name: "Windows.Devices" is Windows.Devices.dll on Windows, Windows.Devices.so elsewhere.
inline text::Text ModuleFile(char const* const name) {
    return text::Text(name) + kModuleSuffix;
}

inline text::Text ModuleLog() {
    text::Text log;
    STANDIN(StandinModuleLog)(log.buffer(), text::Text::kCapacity);
    return log;
}

inline text::Text ThreadErrorOrigin() {
    text::Text origin;
    STANDIN(StandinThreadErrorOrigin)(origin.buffer(), text::Text::kCapacity);
    return origin;
}

inline text::Text LastContractName() {
    text::Text name;
    STANDIN(StandinLastContractName)(name.buffer(), text::Text::kCapacity);
    return name;
}

// The restricted description of the error information a failure from `origin` leaves; "" for no origin.
inline text::Text FailureDescription(text::Text const& origin) {
    return origin.empty() ? text::Text() : origin + " failed (restricted)";
}

// What message() says, as ASCII ('?' for anything else).
inline text::Text MessageOf(winrt::hresult_error const& error) {
    auto const message = error.message();
    text::Text narrow;
    for (auto const* unit = message.c_str(); *unit; ++unit) {
        narrow.Append(static_cast<std::uint32_t>(*unit) < 0x80 ? static_cast<char>(*unit) : '?');
    }
    return narrow;
}

inline std::int32_t Code(std::uint32_t const hresult) {
    return static_cast<std::int32_t>(hresult);
}

constexpr char kApiInformation[] = "Windows.Foundation.Metadata.ApiInformation";
constexpr char kWaveforms[] = "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
constexpr char kContractQuery[] = "IsApiContractPresent";

} // namespace standin
