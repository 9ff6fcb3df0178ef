// A copy of the library that loads as a fresh instance of its own: in a folder of its own, beside a link to
// the stand-in combase that sits beside the original, as the library finds its platform. The link is the
// same file, so a copy and the host share one simulated machine. Other modules beside the original (the
// fallback's class modules) can be linked in beside the copy too, one by one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

class LibraryCopy {
public:
    enum platform { with_platform, without_platform };

    LibraryCopy(std::filesystem::path const& library, std::string const& name, platform const beside = with_platform)
        : folder_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))),
          original_folder_(library.parent_path()) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(library, file());
        if (beside == with_platform) {
            AddPlatform();
        }
    }
    LibraryCopy(LibraryCopy const&) = delete;
    LibraryCopy& operator=(LibraryCopy const&) = delete;
    ~LibraryCopy() { std::filesystem::remove_all(folder_); }

    std::filesystem::path file() const { return folder_ / "libPlatformHelpers.so"; }

    // Puts the link to the stand-in beside the copy.
    void AddPlatform() const { AddModule("combase.so"); }

    // Puts a link to the module `file` ("Windows.Devices.so") that sits beside the original beside the copy,
    // under the name `as` (by default its own).
    void AddModule(std::string const& file, std::string const& as = {}) const {
        std::filesystem::create_symlink(original_folder_ / file,
                                        folder_ / (as.empty() ? std::filesystem::path(file).filename().string() : as));
    }

    std::filesystem::path folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path original_folder_;
};
