// Reaches the stand-in runtime's controls from a test: the same combase.so the library loads, found the
// same way (beside the library), with its functions looked up by name.
#pragma once

#include "standin.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace standin {

inline void* Combase() {
    static void* const module = [] {
        void* const handle = dlopen("combase.so", RTLD_NOW);
        if (!handle) {
            std::fprintf(stderr, "the stand-in combase.so is not reachable: %s\n", dlerror());
            std::abort();
        }
        return handle;
    }();
    return module;
}

template <typename Function>
Function* Lookup(char const* const name) {
    auto* const function = reinterpret_cast<Function*>(dlsym(Combase(), name));
    if (!function) {
        std::fprintf(stderr, "the stand-in combase.so lacks %s\n", name);
        std::abort();
    }
    return function;
}

// STANDIN(StandinCalls)("IsApiContractPresent")
#define STANDIN(name) ::standin::Lookup<decltype(name)>(#name)

inline std::string ModuleLog() {
    char buffer[1024];
    STANDIN(StandinModuleLog)(buffer, sizeof(buffer));
    return buffer;
}

inline std::string ThreadErrorOrigin() {
    char buffer[256];
    STANDIN(StandinThreadErrorOrigin)(buffer, sizeof(buffer));
    return buffer;
}

inline std::string LastContractName() {
    char buffer[256];
    STANDIN(StandinLastContractName)(buffer, sizeof(buffer));
    return buffer;
}

// Whether a module is loaded in this process, without loading it.
inline bool IsLoaded(char const* const file) {
    void* const handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

inline std::int32_t Code(std::uint32_t const hresult) {
    return static_cast<std::int32_t>(hresult);
}

constexpr char kApiInformation[] = "Windows.Foundation.Metadata.ApiInformation";
constexpr char kWaveforms[] = "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
constexpr char kContractQuery[] = "IsApiContractPresent";

} // namespace standin
