// A class module named after the class name cut at a dot ("Windows.Devices.Haptics.so" or .dll, and its
// shorter relatives). Whether it yields a factory is steered through the stand-in combase; it reports its own
// loading and unloading there, so tests see which modules were tried and which stayed loaded.
//
// When it fails it may also leave an error object of its own on the thread, as a module describes its
// failure: an object whose code is in this module, so that releasing it after the module is unloaded
// crashes.

#include "standin.h"

#include <atomic>
#include <cstring>

#ifndef STANDIN_MODULE_NAME
#error "STANDIN_MODULE_NAME names the module"
#endif


namespace {

struct ModuleLifetime {
    ModuleLifetime() { StandinNoteModule("load", STANDIN_MODULE_NAME); }
    ~ModuleLifetime() { StandinNoteModule("unload", STANDIN_MODULE_NAME); }
};

ModuleLifetime const g_lifetime;

// ---------------------------------------------------------------------------------------------------------
// The module's own error object: IErrorInfo, with nothing to tell

constexpr unsigned char kIidUnknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr unsigned char kIidErrorInfo[16] = {0x20, 0xB1, 0xF2, 0x1C, 0x7D, 0x54, 0x1B, 0x10,
                                             0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19};
constexpr std::int32_t kNoInterface = static_cast<std::int32_t>(0x80004002u);
constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);

struct ModuleErrorInfo;

struct ModuleErrorInfoVtbl {
    std::int32_t (*QueryInterface)(ModuleErrorInfo* self, void const* iid, void** object);
    std::uint32_t (*AddRef)(ModuleErrorInfo* self);
    std::uint32_t (*Release)(ModuleErrorInfo* self);
    std::int32_t (*GetGUID)(ModuleErrorInfo* self, void* guid);
    std::int32_t (*GetSource)(ModuleErrorInfo* self, void** source);
    std::int32_t (*GetDescription)(ModuleErrorInfo* self, void** description);
    std::int32_t (*GetHelpFile)(ModuleErrorInfo* self, void** file);
    std::int32_t (*GetHelpContext)(ModuleErrorInfo* self, std::uint32_t* context);
};

struct ModuleErrorInfo {
    ModuleErrorInfoVtbl const* vtbl;
    std::atomic<std::uint32_t> references{1};
};

std::uint32_t AddRef(ModuleErrorInfo* const self) {
    return ++self->references;
}

std::uint32_t Release(ModuleErrorInfo* const self) {
    std::uint32_t const remaining = --self->references;
    if (remaining == 0) {
        StandinNoteModule("error-info-released", STANDIN_MODULE_NAME);
        delete self;
    }
    return remaining;
}

std::int32_t QueryInterface(ModuleErrorInfo* const self, void const* const iid, void** const object) {
    if (std::memcmp(iid, kIidUnknown, 16) == 0 || std::memcmp(iid, kIidErrorInfo, 16) == 0) {
        AddRef(self);
        *object = self;
        return 0;
    }
    *object = nullptr;
    return kNoInterface;
}

template <typename Out>
std::int32_t NotImplemented(ModuleErrorInfo*, Out*) {
    return kNotImplemented;
}

constexpr ModuleErrorInfoVtbl kModuleErrorInfoVtbl{QueryInterface,
                                                   AddRef,
                                                   Release,
                                                   NotImplemented<void>,
                                                   NotImplemented<void*>,
                                                   NotImplemented<void*>,
                                                   NotImplemented<void*>,
                                                   NotImplemented<std::uint32_t>};

[[maybe_unused]] void LeaveErrorInfo() {
    auto* const info = new ModuleErrorInfo{&kModuleErrorInfoVtbl};
    StandinSetThreadErrorInfo(info); // the thread takes a reference of its own
    Release(info);
}

} // namespace

// ---- DllGetActivationFactory (Windows.Devices.Haptics and each other fallback module) -------------------
// A module built with STANDIN_MODULE_WITHOUT_FACTORY has none: a DLL that happens to bear a prefix's name.
#if !defined(STANDIN_MODULE_WITHOUT_FACTORY)
STANDIN_EXPORT std::int32_t DllGetActivationFactory(void* const class_id, void** const factory) {
    std::int32_t const result = StandinModuleGetActivationFactory(STANDIN_MODULE_NAME, class_id, factory);
    if (result < 0 && StandinModuleLeavesErrorInfo(STANDIN_MODULE_NAME)) {
        LeaveErrorInfo();
    }
    return result;
}
#endif
