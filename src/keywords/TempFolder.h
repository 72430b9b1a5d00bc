#pragma once

// The folder the guide document is written to: a private folder of the user's own under
// the system's temp directory, so no other local user can plant or swap files in it.

#include <string>
#include <string_view>

namespace veltrane {

// <temp>/veltrane-<uid>/, ending in "/". Created with mode 0700 when missing; a folder of
// a wider mode is narrowed to 0700. Throws std::runtime_error, with the system's message,
// when it cannot be made, is not a folder (a symlink is refused) or belongs to someone else.
std::string TempFolderPath();

// Writes bytes as folder/name, replacing an existing entry of that name without following
// a symlink there: the bytes go to a fresh file in the folder, which is then renamed over
// the name. Throws std::runtime_error with the system's message.
void WriteFileReplacing(const std::string& folder, std::string_view name, std::string_view bytes);

} // namespace veltrane
