#pragma once

// Finding and starting veltrane-windows, the program with the window libraries.

#include <string>
#include <vector>

namespace veltrane {

// Where veltrane-windows is for the program at self: beside it (a build tree), or in
// ../libexec/veltrane/ (an installation). Empty when neither exists.
std::string WindowsProgramPath(const std::string& self);

// Replaces this process with veltrane-windows and the same arguments. Returns only when that
// failed, with the exit status 1 after saying why.
int RunWindowsProgram(char** argv);

// Why the windows cannot open here (no display, where Qt would abort); empty when they can.
// qtArgs: the options handed to Qt (-platform NAME chooses its own).
std::string MissingDisplay(const std::vector<std::string>& qtArgs);

} // namespace veltrane
