// One measurement of the cold path, in a fresh process: what a host pays for the library at start-up. Built
// by each Windows flavour's toolchain, so that each flavour's DLL is measured in a host of its own ABI (which
// has that ABI's C++ runtime loaded, as the DLL's real hosts do), and driven by bench/cold_path.py, which runs
// every case in a process of its own, in interleaved rounds.
//
//   platformhelpers-cold-path load DLL [user32]      LoadLibrary and FreeLibrary of DLL (a full path); with
//                                                    user32 loaded first, as in a host with a window
//   platformhelpers-cold-path first-calls [combase]  the seven exports' first calls
//   platformhelpers-cold-path by-hand [combase]      the same platform work, done by hand
// With combase, combase.dll is loaded first, as in any application with a window. Each prints one line:
//   microseconds=... private=... working_set=... image=... activations=... contract_queries=... getters=...
//   module_loads=...
// The counts are the stand-in's (ApiInformation registered to StandinClasses.dll, the haptics class found
// by the fallback beside the host), and the modules loaded while measuring.

#include "export_names.h"
#include "standin.h"

#include <windows.h>

#include <psapi.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

// ---------------------------------------------------------------------------------------------------------
// What the process holds

long long Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double Microseconds(long long const from, long long const to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to - from) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// The modules the loader has loaded, from its own list (the process environment block's loader data).
int LoadedModules() {
    auto* const teb = reinterpret_cast<unsigned char*>(NtCurrentTeb());
    auto* const peb = *reinterpret_cast<unsigned char**>(teb + 0x60);
    auto* const loader_data = *reinterpret_cast<unsigned char**>(peb + 0x18);
    auto* const list = reinterpret_cast<LIST_ENTRY*>(loader_data + 0x10);
    int count = 0;
    for (LIST_ENTRY* link = list->Flink; link != list; link = link->Flink) {
        ++count;
    }
    return count;
}

unsigned long long ImageSize(HMODULE const module) {
    if (!module) {
        return 0;
    }
    auto const* const base = reinterpret_cast<unsigned char const*>(module);
    auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    return reinterpret_cast<IMAGE_NT_HEADERS64 const*>(base + dos->e_lfanew)->OptionalHeader.SizeOfImage;
}

struct Counts {
    int activations = 0;
    int contract_queries = 0;
    int getters = 0;
};

constexpr char const* kGetters[] = {"BrushContinuous", "EraserContinuous", "GalaxyPenContinuous",
                                    "InkContinuous", "MarkerContinuous", "PencilContinuous"};

// What the stand-in was asked, read after the measurement (StandinClasses.dll is loaded by then).
Counts StandinCounts() {
    Counts counts;
    HMODULE const standin = GetModuleHandleW(L"StandinClasses.dll");
    if (!standin) {
        return counts;
    }
    auto const calls = reinterpret_cast<decltype(StandinCalls)*>(
        reinterpret_cast<void*>(GetProcAddress(standin, "StandinCalls")));
    counts.activations = calls("Windows.Foundation.Metadata.ApiInformation") +
                         calls("Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms");
    counts.contract_queries = calls("IsApiContractPresent");
    for (char const* const getter : kGetters) {
        counts.getters += calls(getter);
    }
    return counts;
}

void Report(double const microseconds, unsigned long long const image, int const module_loads, Counts const counts) {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    // Private bytes: what the process has committed for itself (Wine reports it as the page file usage, which
    // Windows keeps equal to it).
    SIZE_T const private_bytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    printf("microseconds=%.1f private=%llu working_set=%llu image=%llu activations=%d contract_queries=%d getters=%d "
           "module_loads=%d\n",
           microseconds, static_cast<unsigned long long>(private_bytes),
           static_cast<unsigned long long>(memory.WorkingSetSize), image, counts.activations, counts.contract_queries,
           counts.getters, module_loads);
}

// ---------------------------------------------------------------------------------------------------------
// The cases

int Load(wchar_t const* const dll) {
    int const before = LoadedModules();
    long long const start = Now();
    HMODULE const module = LoadLibraryExW(dll, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    int const loaded = LoadedModules() - before;
    unsigned long long const image = ImageSize(module);
    if (module) {
        FreeLibrary(module);
    }
    long long const end = Now();
    if (!module) {
        printf("%ls did not load: error %lu\n", dll, GetLastError());
        return 1;
    }
    Report(Microseconds(start, end), image, loaded, Counts{});
    return 0;
}

// The six waveforms' answers on the simulated Windows 11, added up.
unsigned WaveformSum() {
    unsigned sum = 0;
    for (std::size_t i = 1; i < exports::kExportCount; ++i) {
        sum += exports::kNames[i].windows11_value;
    }
    return sum;
}

// The seven exports, bound by their decorated names (export_names.h) from the DLL beside this host.
int FirstCalls() {
    HMODULE const library = LoadLibraryExW(L"PlatformHelpers.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) {
        printf("PlatformHelpers.dll did not load: error %lu\n", GetLastError());
        return 1;
    }
    using Call = uint16_t (*)();
    Call calls[7];
    for (int i = 0; i < 7; ++i) {
        calls[i] = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, exports::kNames[i].msvc_name)));
    }
    int const before = LoadedModules();
    long long const start = Now();
    bool const win11 = reinterpret_cast<bool (*)()>(calls[0])();
    unsigned sum = 0;
    for (int i = 1; i < 7; ++i) {
        sum += calls[i]();
    }
    long long const end = Now();
    int const loaded = LoadedModules() - before;
    if (!win11 || sum != WaveformSum()) {
        printf("not the simulated Windows 11's answers: %d, %u\n", win11, sum);
        return 1;
    }
    Report(Microseconds(start, end), ImageSize(library), loaded, StandinCounts());
    return 0;
}

// The same platform work, by hand: combase and its entry points found by name, ApiInformation activated
// (its agile factory kept), the contract asked for at major version 14, the haptics class's activation
// failing and its statics taken from the module beside the host (the thread's error information set aside
// meanwhile), its agile factory kept, and the six getters.
using HRESULT_ = long;
struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
constexpr Guid kApiInformationStatics{0x997439FE, 0xF681, 0x4A11, {0xB4, 0x16, 0xC1, 0x3A, 0x47, 0xE8, 0xBA, 0x36}};
constexpr Guid kWaveformsStatics2{0xA7D24C27, 0xB79D, 0x510A, {0xBF, 0x79, 0xFF, 0x6D, 0x49, 0x17, 0x3E, 0x1D}};
constexpr Guid kAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

// The function in slot `slot` of an interface's vtable.
template <typename Function>
Function Slot(void* const object, int const slot) {
    return reinterpret_cast<Function>((*static_cast<void***>(object))[slot]);
}
HRESULT_ QueryInterface(void* const object, Guid const& iid, void** const out) {
    return Slot<HRESULT_ (*)(void*, Guid const*, void**)>(object, 0)(object, &iid, out);
}
void Release(void* const object) {
    Slot<unsigned long (*)(void*)>(object, 2)(object);
}

struct Combase {
    HRESULT_ (*get_factory)(void* class_id, Guid const* iid, void** factory);
    HRESULT_ (*increment_mta)(void** cookie);
    HRESULT_ (*make_string)(wchar_t const* text, uint32_t length, void* header, void** string);
    HRESULT_ (*get_error_info)(uint32_t reserved, void** info);
    HRESULT_ (*set_error_info)(uint32_t reserved, void* info);
};

// A factory that answers IAgileObject is kept; this host keeps every factory, as the cache would.
void* Agile(void* const factory) {
    void* agile = nullptr;
    if (QueryInterface(factory, kAgileObject, &agile) >= 0 && agile) {
        Release(agile);
    }
    return factory;
}

int ByHand() {
    int const before = LoadedModules();
    long long const start = Now();
    HMODULE const combase_module = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    Combase combase{};
    combase.get_factory = reinterpret_cast<decltype(combase.get_factory)>(
        reinterpret_cast<void*>(GetProcAddress(combase_module, "RoGetActivationFactory")));
    combase.increment_mta = reinterpret_cast<decltype(combase.increment_mta)>(
        reinterpret_cast<void*>(GetProcAddress(combase_module, "CoIncrementMTAUsage")));
    combase.make_string = reinterpret_cast<decltype(combase.make_string)>(
        reinterpret_cast<void*>(GetProcAddress(combase_module, "WindowsCreateStringReference")));
    combase.get_error_info = reinterpret_cast<decltype(combase.get_error_info)>(
        reinterpret_cast<void*>(GetProcAddress(combase_module, "GetErrorInfo")));
    combase.set_error_info = reinterpret_cast<decltype(combase.set_error_info)>(
        reinterpret_cast<void*>(GetProcAddress(combase_module, "SetErrorInfo")));

    static wchar_t const kApiInformation[] = L"Windows.Foundation.Metadata.ApiInformation";
    static wchar_t const kContract[] = L"Windows.Foundation.UniversalApiContract";
    static wchar_t const kWaveforms[] = L"Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
    struct alignas(8) Header {
        unsigned char bytes[24];
    };

    // IsRunningWin11
    Header header{};
    void* name = nullptr;
    combase.make_string(kApiInformation, wcslen(kApiInformation), &header, &name);
    void* api_information = nullptr;
    combase.get_factory(name, &kApiInformationStatics, &api_information);
    Agile(api_information);
    Header contract_header{};
    void* contract = nullptr;
    combase.make_string(kContract, wcslen(kContract), &contract_header, &contract);
    uint8_t present = 0;
    Slot<HRESULT_ (*)(void*, void*, uint16_t, uint8_t*)>(api_information, 14)(api_information, contract, 14, &present);

    // The waveforms: combase does not know the class, the module beside the host does.
    Header waveforms_header{};
    void* waveforms_name = nullptr;
    combase.make_string(kWaveforms, wcslen(kWaveforms), &waveforms_header, &waveforms_name);
    void* statics = nullptr;
    if (combase.get_factory(waveforms_name, &kWaveformsStatics2, &statics) < 0) {
        void* error_info = nullptr;
        combase.get_error_info(0, &error_info);
        statics = nullptr;
        HMODULE const module =
            LoadLibraryExW(L"Windows.Devices.Haptics.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        auto const get_factory = reinterpret_cast<HRESULT_ (*)(void*, void**)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetActivationFactory")));
        void* factory = nullptr;
        if (get_factory && get_factory(waveforms_name, &factory) >= 0 && factory) {
            QueryInterface(factory, kWaveformsStatics2, &statics);
            Release(factory);
        }
        if (error_info) {
            Release(error_info);
        }
    }
    unsigned sum = 0;
    if (statics) {
        Agile(statics);
        constexpr int kGetterSlots[] = {6, 8, 10, 12, 13, 14};
        for (int const slot : kGetterSlots) {
            uint16_t value = 0;
            Slot<HRESULT_ (*)(void*, uint16_t*)>(statics, slot)(statics, &value);
            sum += value;
        }
    }
    long long const end = Now();
    int const loaded = LoadedModules() - before;
    if (!present || sum != WaveformSum()) {
        printf("not the simulated Windows 11's answers: %d, %u\n", present, sum);
        return 1;
    }
    Report(Microseconds(start, end), 0, loaded, StandinCounts());
    return 0;
}

// A C++ host of either ABI has its C++ runtime loaded (vcruntime140.dll, or libstdc++ and libgcc), as the
// library's real hosts do: this is what makes it import it.
int ThrowAndCatch() {
    try {
        throw 1;
    } catch (int const caught) {
        return caught;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 64) {
        return ThrowAndCatch();
    }
    bool const user32 = argc >= 4 && strcmp(argv[3], "user32") == 0;
    bool const combase = argc >= 3 && strcmp(argv[argc - 1], "combase") == 0;
    if (user32) {
        LoadLibraryW(L"user32.dll");
    }
    if (combase) {
        LoadLibraryW(L"combase.dll");
    }
    if (argc >= 3 && strcmp(argv[1], "load") == 0) {
        wchar_t dll[MAX_PATH];
        MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, dll, MAX_PATH);
        return Load(dll);
    }
    if (argc >= 2 && strcmp(argv[1], "first-calls") == 0) {
        return FirstCalls();
    }
    if (argc >= 2 && strcmp(argv[1], "by-hand") == 0) {
        return ByHand();
    }
    printf("usage: %s load DLL [user32] | first-calls [combase] | by-hand [combase]\n", argc ? argv[0] : "host");
    return 64;
}
