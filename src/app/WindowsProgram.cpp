/*
 * Locates the windows program from the running executable's own path and replaces the process with
 * it; a separate check tells whether there is a display to open windows on. RunWindowsProgram gets
 * its path from WindowsProgramPath, and an empty path ends in a message and status 1.
 */
#include "app/WindowsProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace veltrane {

namespace {

constexpr const char* kWindowsProgram = "veltrane-windows";

} // namespace

std::string WindowsProgramPath(const std::string& self) {
    const std::filesystem::path folder = std::filesystem::path(self).parent_path();
    for (const std::filesystem::path& candidate :
         {folder / kWindowsProgram, folder / ".." / "libexec" / "veltrane" / kWindowsProgram}) {
        // X_OK passes over a candidate that cannot be executed. For /opt/bin/veltrane the
        // candidates are /opt/bin/veltrane-windows, then /opt/libexec/veltrane/veltrane-windows
        // once lexically_normal has removed the "..".
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
    }
    return {};
}

std::string MissingDisplay(const std::vector<std::string>& qtArgs) {
    for (const std::string& arg : qtArgs)
        if (arg == "-platform" || arg.rfind("-platform=", 0) == 0) return {};
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform ? platform : "";
    // An unset or empty QT_QPA_PLATFORM counts as needing a display; a value such as offscreen
    // does not.
    const bool needsDisplay = chosen.empty() || chosen.rfind("xcb", 0) == 0 || chosen.rfind("wayland", 0) == 0;
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!needsDisplay || set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
    return "no display to open the windows on (DISPLAY and WAYLAND_DISPLAY are not set); the commands need none: "
           "veltrane --help lists them";
}

int RunWindowsProgram(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string path = error ? std::string() : WindowsProgramPath(self.string());
    if (path.empty()) {
        std::fprintf(stderr, "veltrane: %s is missing beside %s; reinstall Veltrane\n", kWindowsProgram,
                     error ? "this program" : self.c_str());
        return 1;
    }
    ::execv(path.c_str(), argv);
    // Reached only when execv failed, since on success it does not return.
    std::fprintf(stderr, "veltrane: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace veltrane
