#include "deeplink/TagKinds.h"

#include <initializer_list>
#include <unordered_map>

namespace veltrane {

namespace {

class TagTable final {
public:
    TagTable() {
        Add(TagKind::Ignored, {"html", "head", "body", "frameset"});
        Add(TagKind::RawText, {"script", "style", "title", "textarea", "iframe", "noembed", "noframes"});
        Add(TagKind::Xmp, {"xmp"});
        Add(TagKind::VoidReopens, {"area", "br", "embed", "img", "image", "keygen", "wbr", "input"});
        Add(TagKind::Void, {"base", "basefont", "bgsound", "link", "meta", "param", "source", "track", "col", "frame"});
        Add(TagKind::Hr, {"hr"});
        Add(TagKind::Table, {"table"}, true, true);
        Add(TagKind::Caption, {"caption"}, true, true);
        Add(TagKind::Colgroup, {"colgroup"}, true);
        Add(TagKind::TableSection, {"tbody", "thead", "tfoot"}, true);
        Add(TagKind::Row, {"tr"}, true);
        Add(TagKind::Cell, {"td", "th"}, true, true);
        Add(TagKind::ListItem, {"li"}, true);
        Add(TagKind::DefinitionItem, {"dd", "dt"}, true);
        Add(TagKind::Heading, {"h1", "h2", "h3", "h4", "h5", "h6"}, true);
        Add(TagKind::Block,
            {"address", "article", "aside",    "blockquote", "center",   "details", "dialog",  "dir",
             "div",     "dl",      "fieldset", "figcaption", "figure",   "footer",  "header",  "hgroup",
             "main",    "menu",    "nav",      "ol",         "p",        "search",  "section", "summary",
             "ul",      "pre",     "listing",  "form",       "plaintext"},
            true);
        Add(TagKind::Button, {"button"}, true);
        Add(TagKind::Anchor, {"a"});
        Add(TagKind::Nobr, {"nobr"});
        Add(TagKind::Formatting, {"b", "big", "code", "em", "font", "i", "s", "small", "strike", "strong", "tt", "u"});
        Add(TagKind::Boundary, {"applet", "marquee", "object"}, true, true);
        Add(TagKind::Template, {"template"}, true, true);
        Add(TagKind::Option, {"option", "optgroup"});
        Add(TagKind::Other, {"select"}, true);
    }
    TagInfo Of(std::uint64_t name) const {
        const auto it = tags_.find(name);
        return it == tags_.end() ? TagInfo{} : it->second;
    }

private:
    void Add(TagKind kind, std::initializer_list<std::string_view> names, bool special = false, bool boundary = false) {
        for (std::string_view name : names)
            tags_[HashTagName(name)] = TagInfo{kind, special, boundary};
    }
    std::unordered_map<std::uint64_t, TagInfo> tags_;
};

} // namespace

TagInfo TagInfoOf(std::uint64_t name) {
    static const TagTable table;
    return table.Of(name);
}

} // namespace veltrane
