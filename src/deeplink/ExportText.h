#pragma once

// The text of a backlink export, whatever it was saved as: UTF-8 with or without a
// byte-order mark, UTF-16 with one or recognised by its zero bytes, and Windows-1252 (what is
// not UTF-8 and has no mark).

#include <string>
#include <string_view>

namespace veltrane {

struct DecodedText {
    std::string storage;   // the UTF-8 copy when the file was UTF-16 or Windows-1252
    std::string_view text; // UTF-8, without byte-order mark
    std::string error;
    std::string encoding; // the encoding read, when it was not UTF-8
};

// error: why the bytes are no text (a file marked UTF-8 that is not, broken UTF-16).
DecodedText DecodeExportText(std::string_view bytes);

} // namespace veltrane
