#pragma once

// The HTML parser's list of active formatting elements beside its stack of open elements,
// followed tag by tag closely enough to count what the list costs. Every time text (or most
// start tags) follows a formatting element that a block's end closed without closing it
// itself, the parser reopens it: "<p><b id=1>...<b id=n></p>" makes every later paragraph
// reopen all n, so the document grows n * n elements. Identical entries are kept at most
// three times ("<b><b><b><b>" keeps three), so only elements told apart by their attributes
// pile up. Where the model and the parser may differ, the model closes more, never less:
// it may count reopenings the parser is spared, but never misses one.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltrane {

// The formatting elements: a, b, big, code, em, font, i, nobr, s, small, strike, strong, tt, u.
bool IsFormattingElement(std::string_view name);

// What a start tag's attributes are, for telling identical formatting elements apart: the
// same for the same names and values in any order.
struct TagAttributes {
    std::uint64_t key = 0;
    std::size_t count = 0;
    std::size_t bytes = 0; // of names and values
    void Add(std::string_view name, std::string_view value);
};

class ActiveFormatting final {
public:
    // Each returns the work the parser does for it, in the markup budget's units. A reopened
    // element costs half its estimated bytes (at least what the parser allocates for it), so
    // that the budget bounds the memory of reopened elements to twice its size.
    std::size_t StartTag(std::string_view name, const TagAttributes& attributes, bool selfClosing);
    std::size_t EndTag(std::string_view name);
    std::size_t Text(std::size_t bytes, bool whitespaceOnly);

private:
    struct Entry {
        std::uint64_t name = 0;
        std::uint64_t attributes = 0;
        std::size_t reopenCost = 0;
        bool marker = false;    // a cell, caption, applet, marquee, object or template boundary
        std::ptrdiff_t at = -1; // its place on the stack, -1 once closed
    };
    using Entries = std::list<Entry>;
    struct Open {
        std::uint64_t name = 0;
        Entries::iterator entry;
        bool hasEntry = false;
        bool special = false;
        bool boundary = false;
    };

    std::ptrdiff_t Top(std::uint64_t name) const;
    std::ptrdiff_t ScopeTop() const { return boundaries_.empty() ? -1 : boundaries_.back(); }
    void Push(std::uint64_t name, bool special, bool boundary);
    void PushMarked(std::uint64_t name);
    void Attach(Entries::iterator entry);
    void PopTo(std::size_t size);
    void ClearToMarker();
    void Forget(Entries::iterator entry);
    void CloseParagraph();
    void CloseItem(bool listItem);
    void CloseTablePart(std::uint64_t name, bool cell);
    enum class Scope { Any, Element, Table };

    std::size_t Reconstruct();
    std::size_t FormattingStart(std::uint64_t name, std::uint64_t closesOpen, const TagAttributes& attributes);
    std::size_t PushFormatting(std::uint64_t name, const TagAttributes& attributes);
    Entries::iterator Listed(std::uint64_t name, std::size_t& work);
    std::size_t Adopt(std::uint64_t name);
    bool AdoptListed(Entries::iterator found);
    std::size_t CloseElement(std::uint64_t name, Scope scope);

    std::vector<Open> stack_;
    Entries entries_;
    std::unordered_map<std::uint64_t, std::vector<std::ptrdiff_t>> places_; // per name, innermost last
    std::vector<std::ptrdiff_t> specials_;
    std::vector<std::ptrdiff_t> boundaries_;
};

} // namespace veltrane
