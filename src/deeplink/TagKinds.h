#pragma once

// How the HTML parser's tree construction treats a tag, by its name in any case: what it
// opens, closes or reopens, which blocks a misnested formatting element is repaired around,
// and where searches for an open element stop.

#include <cstdint>
#include <string_view>

namespace veltrane {

// The name's key in any case.
constexpr std::uint64_t HashTagName(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        hash = (hash ^ static_cast<unsigned char>(lower)) * 1099511628211ull;
    }
    return hash;
}

// The groups of tags the parser treats alike (TagKinds.cpp lists their names).
enum class TagKind : std::uint8_t {
    Other,
    Ignored,
    RawText,
    Xmp,
    VoidReopens,
    Void,
    Hr,
    Table,
    Caption,
    Colgroup,
    TableSection,
    Row,
    Cell,
    ListItem,
    DefinitionItem,
    Heading,
    Block,
    Button,
    Anchor,
    Nobr,
    Formatting,
    Boundary,
    Template,
    Option,
};

struct TagInfo {
    TagKind kind = TagKind::Other;
    bool special = false;  // a block for the repair of misnested formatting
    bool boundary = false; // "in scope" searches stop at it
};

// By the name's key; names no list holds are Other.
TagInfo TagInfoOf(std::uint64_t name);

} // namespace veltrane
