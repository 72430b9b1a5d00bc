#pragma once

// Finding and starting veltrane-windows, the program with the window libraries.

#include <string>

namespace veltrane {

// Where veltrane-windows is for the program at self: beside it (a build tree), or in
// ../libexec/veltrane/ (an installation). Empty when neither exists.
std::string WindowsProgramPath(const std::string& self);

// Replaces this process with veltrane-windows and the same arguments. Returns only when that
// failed, with the exit status 1 after saying why.
int RunWindowsProgram(char** argv);

} // namespace veltrane
