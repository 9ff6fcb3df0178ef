// A fresh copy of the library for a case, on every platform and in every harness (case.h): a file of its own
// that loads as an instance of its own, beside the one the host links, as a host that loads and frees the
// library at run time has it.
//   library_copy::Copy copy("platformhelpers-reloaded");   the copy, removed with the object
//   library_copy::Instance instance(copy);                  loaded (instance.loaded(), instance.error())
//   instance.Call(exports::kWaveforms[0])                   an export of that instance, called by the name
//                                                           the platform's library exports it under
//   instance.Unload()                                       freed: true if the copy is then no longer loaded
//   copy.Module("Windows.Devices")                          how standin::IsLoaded names a class module the
//                                                           copy finds
//
// Where the library finds its platform differs, and so what a copy finds:
//   POSIX:   the copy lies in a folder of its own (the system's temporary one, named after the process) and
//            finds combase and the class modules beside itself: a link to the stand-in's combase that lies
//            beside the original (so a copy and the host share one simulated machine), unless made
//            without_platform, and the modules a case links in with AddModule. The original is
//            PLATFORMHELPERS_LIBRARY, which the case sets define.
//   Windows: the copy is PlatformHelpers.dll as the host loaded it, under a name of its own in the temporary
//            folder; the platform is the system's, and the library's own loads search the application's
//            folder, not the copy's: a copy finds the class modules beside the host, and AddModule and
//            AddPlatform have nothing to do.
#pragma once

#include "export_names.h"
#include "text.h"

#include <cstdint>

#if defined(_WIN32)
#include "wine/loader_entry.h"

#include <windows.h>

#include <stdio.h>
#include <wchar.h>
#else
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#endif

namespace library_copy {

// Whether the class modules a copy finds are those a case puts beside it (POSIX), or those beside the host.
#if defined(_WIN32)
inline constexpr bool kModulesBesideTheCopy = false;
#else
inline constexpr bool kModulesBesideTheCopy = true;
#endif

class Copy {
public:
    enum platform { with_platform, without_platform };

#if defined(_WIN32)
    explicit Copy(char const* const name, platform = with_platform) {
        wchar_t original[MAX_PATH];
        wchar_t folder[MAX_PATH];
        made_ = GetModuleFileNameW(GetModuleHandleW(L"PlatformHelpers.dll"), original, MAX_PATH) &&
                GetTempPathW(MAX_PATH, folder);
        if (made_) {
            wchar_t wide_name[64] = {};
            for (int i = 0; name[i] && i < 63; ++i) {
                wide_name[i] = static_cast<wchar_t>(name[i]);
            }
            swprintf(file_, MAX_PATH, L"%ls%ls-%lu.dll", folder, wide_name, GetCurrentProcessId());
            made_ = CopyFileW(original, file_, FALSE) != 0;
        }
    }
    Copy(Copy const&) = delete;
    Copy& operator=(Copy const&) = delete;
    ~Copy() {
        if (made_) {
            DeleteFileW(file_);
        }
    }

    bool made() const {
        return made_;
    }
    wchar_t const* file() const {
        return file_;
    }
    text::Text File() const {
        text::Text narrow;
        for (wchar_t const* unit = file_; *unit; ++unit) {
            narrow.Append(*unit < 0x80 ? static_cast<char>(*unit) : '?');
        }
        return narrow;
    }
    void AddPlatform() const {}
    void AddModule(char const*, char const* = nullptr) const {}
    // The class module `name` ("Windows.Devices") as the copy finds it: the one beside the host.
    text::Text Module(char const* const name) const {
        return text::Text(name) + ".dll";
    }
    // Whether the copy is loaded in this process.
    bool IsLoaded() const {
        return GetModuleHandleW(wcsrchr(file_, L'\\') + 1) != nullptr;
    }

private:
    wchar_t file_[MAX_PATH]{};
    bool made_ = false;
#else
    explicit Copy(char const* const name, platform const beside = with_platform)
        : folder_(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))),
          original_(PLATFORMHELPERS_LIBRARY) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(original_, folder_ / "libPlatformHelpers.so");
        if (beside == with_platform) {
            AddPlatform();
        }
    }
    Copy(Copy const&) = delete;
    Copy& operator=(Copy const&) = delete;
    ~Copy() {
        std::filesystem::remove_all(folder_);
    }

    bool made() const {
        return true;
    }
    text::Text File() const {
        return (folder_ / "libPlatformHelpers.so").c_str();
    }
    // Puts the link to the stand-in's combase beside the copy.
    void AddPlatform() const {
        AddModule("combase.so");
    }
    // Puts a link to the module `file` that lies beside the original ("Windows.Devices.so", or one in a
    // folder there, "without-factory/Windows.so") beside the copy, under the name `as` (by default its own).
    void AddModule(char const* const file, char const* const as = nullptr) const {
        std::filesystem::path const module = original_.parent_path() / file;
        std::filesystem::create_symlink(module, folder_ / (as ? std::filesystem::path(as) : module.filename()));
    }
    // The class module `name` ("Windows.Devices") as the copy finds it: the one beside it.
    text::Text Module(char const* const name) const {
        return (folder_ / (std::string(name) + ".so")).c_str();
    }
    bool IsLoaded() const {
        void* const handle = dlopen(File().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) {
            dlclose(handle);
        }
        return handle != nullptr;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path original_;
#endif
};

// The copy, loaded; unloaded with the object, unless Unload() came first.
class Instance {
public:
    explicit Instance(Copy const& copy) : copy_(copy) {
#if defined(_WIN32)
        handle_ = copy.made() ? LoadLibraryW(copy.file()) : nullptr;
        if (!handle_) {
            error_.Format("LoadLibrary failed: error %lu", GetLastError());
        }
#else
        handle_ = dlopen(copy.File().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = dlerror();
        }
#endif
    }
    Instance(Instance const&) = delete;
    Instance& operator=(Instance const&) = delete;
    ~Instance() {
        Unload();
    }

    bool loaded() const {
        return handle_ != nullptr;
    }
    text::Text const& error() const {
        return error_;
    }

    // The export `entry` of this instance, by the name the platform's library exports (the decorated name
    // on Windows, the Itanium name on POSIX); null if there is none.
    void* Find(exports::Names const& entry) const {
        if (!handle_) {
            return nullptr;
        }
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), entry.msvc_name));
#else
        return dlsym(handle_, entry.itanium_name);
#endif
    }

    // Calls the export `entry` of this instance (found: Find): its answer, IsRunningWin11's as 0 or 1.
    std::uint16_t Call(exports::Names const& entry) const {
        void* const function = Find(entry);
        if (text::Text(entry.name) == exports::kNames[0].name) {
            return reinterpret_cast<bool (*)()>(function)() ? 1 : 0;
        }
        return reinterpret_cast<std::uint16_t (*)()>(function)();
    }

    // Frees the instance; whether the copy is then no longer loaded.
    bool Unload() {
        if (handle_) {
#if defined(_WIN32)
            FreeLibrary(static_cast<HMODULE>(handle_));
#else
            dlclose(handle_);
#endif
            handle_ = nullptr;
        }
        return !copy_.IsLoaded();
    }

private:
    Copy const& copy_;
    void* handle_ = nullptr;
    text::Text error_;
};

// How many references the process holds to the platform's module `name` ("combase", or a class module
// "Windows.Devices.Haptics"), as its loader counts them: on Windows the loader's load count of name.dll; on
// POSIX name.so beside the original, counted in a child process of this one that lets them go one by one
// until the loader unloads it (so this process keeps them). -1 if they cannot be counted: where the loader
// never unloads the module (sanitizer builds, whose instrumentation gives the stand-in a unique symbol,
// which the loader keeps loaded for good), or none is loaded.
#if defined(_WIN32)
inline int References(char const* const name) {
    wchar_t file[MAX_PATH] = {};
    int length = 0;
    for (; name[length] && length < MAX_PATH - 5; ++length) {
        file[length] = static_cast<wchar_t>(name[length]);
    }
    wcscpy(file + length, L".dll");
    unsigned short count = 0;
    return loader_entry::LoadCountOf(file, &count) ? count : -1;
}
#else
inline int References(char const* const name) {
    std::filesystem::path const module =
        std::filesystem::path(PLATFORMHELPERS_LIBRARY).parent_path() / (std::string(name) + ".so");
    int answer[2];
    if (pipe(answer) != 0) {
        return -1;
    }
    pid_t const child = fork();
    if (child == 0) {
        int references = 0;
        while (references < 100) {
            void* const handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (!handle) {
                break;
            }
            dlclose(handle); // the reference the look-up took
            dlclose(handle); // one the process held
            ++references;
        }
        if (references == 0 || references == 100) {
            references = -1; // none loaded, or never unloaded: marked to stay (a unique symbol, say)
        }
        // Told through the pipe, and then no exit: the parent ends the child, so that nothing that checks
        // leaks at exit (valgrind, LeakSanitizer) reads the stacks of the platform's objects in code that is
        // no longer loaded.
        ssize_t const written = write(answer[1], &references, sizeof(references));
        static_cast<void>(written);
        for (;;) {
            pause();
        }
    }
    close(answer[1]);
    int references = -1;
    if (child < 0 || read(answer[0], &references, sizeof(references)) != sizeof(references)) {
        references = -1;
    }
    close(answer[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    return references;
}
#endif

} // namespace library_copy
