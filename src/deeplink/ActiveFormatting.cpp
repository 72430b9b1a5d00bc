#include "deeplink/ActiveFormatting.h"

#include "deeplink/TagKinds.h"

#include <algorithm>
#include <iterator>

namespace veltrane {

namespace {

// The parser checks whether an element is still open by walking its stack of open elements
// from the bottom, a step far cheaper than a unit of work.
constexpr std::size_t kStackStepsPerUnit = 16;
// Comparing a listed element with a new one for the three-identical rule: names, then attributes.
constexpr std::size_t kIdenticalCheckWork = 2;
// A reopened element costs its estimated bytes over this: the budget lets the parser reopen
// at most budget x 2 bytes of elements.
constexpr std::size_t kReopenedBytesPerUnit = 2;
// A block above a misnested formatting element is repaired at most this many times per end tag.
constexpr std::size_t kRepairRounds = 8;

std::uint64_t HashBytes(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ull;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dull;
    return x ^ (x >> 33);
}

constexpr std::uint64_t kA = HashTagName("a");
constexpr std::uint64_t kP = HashTagName("p");
constexpr std::uint64_t kLi = HashTagName("li");
constexpr std::uint64_t kUl = HashTagName("ul");
constexpr std::uint64_t kOl = HashTagName("ol");
constexpr std::uint64_t kDl = HashTagName("dl");
constexpr std::uint64_t kDd = HashTagName("dd");
constexpr std::uint64_t kDt = HashTagName("dt");
constexpr std::uint64_t kBr = HashTagName("br");
constexpr std::uint64_t kButton = HashTagName("button");
constexpr std::uint64_t kTable = HashTagName("table");
constexpr std::uint64_t kTbody = HashTagName("tbody");
constexpr std::uint64_t kThead = HashTagName("thead");
constexpr std::uint64_t kTfoot = HashTagName("tfoot");
constexpr std::uint64_t kTr = HashTagName("tr");
constexpr std::uint64_t kOption = HashTagName("option");
constexpr std::uint64_t kHeadings[] = {HashTagName("h1"), HashTagName("h2"), HashTagName("h3"),
                                       HashTagName("h4"), HashTagName("h5"), HashTagName("h6")};

// Estimated bytes of one reopened element, at least what the parser allocates: it copies the
// element with its children and attribute lists, and each attribute with its two strings,
// every block with the allocator's own words.
std::size_t ReopenedBytes(const TagAttributes& attributes) {
    return 256 + 224 * attributes.count + attributes.bytes;
}

// Where whitespace is put in place as it stands, without reopening anything.
bool IsTableContext(std::uint64_t name) {
    return name == kTable || name == kTbody || name == kThead || name == kTfoot || name == kTr;
}

} // namespace

bool IsFormattingElement(std::string_view name) {
    const TagKind kind = TagInfoOf(HashTagName(name)).kind;
    return kind == TagKind::Formatting || kind == TagKind::Anchor || kind == TagKind::Nobr;
}

void TagAttributes::Add(std::string_view name, std::string_view value) {
    key += Mix(HashTagName(name) ^ Mix(HashBytes(value)));
    ++count;
    bytes += name.size() + value.size();
}

std::ptrdiff_t ActiveFormatting::Top(std::uint64_t name) const {
    const auto it = places_.find(name);
    return it == places_.end() || it->second.empty() ? -1 : it->second.back();
}

void ActiveFormatting::Push(std::uint64_t name, bool special, bool boundary) {
    const auto at = static_cast<std::ptrdiff_t>(stack_.size());
    stack_.push_back(Open{name, entries_.end(), false, special, boundary});
    places_[name].push_back(at);
    if (special) specials_.push_back(at);
    if (boundary) boundaries_.push_back(at);
}

void ActiveFormatting::PushMarked(std::uint64_t name) {
    Push(name, true, true);
    entries_.push_back(Entry{name, 0, 0, true, -1});
    Attach(std::prev(entries_.end()));
}

void ActiveFormatting::Attach(Entries::iterator entry) {
    entry->at = static_cast<std::ptrdiff_t>(stack_.size()) - 1;
    stack_.back().entry = entry;
    stack_.back().hasEntry = true;
}

// Closes everything from stack place `size` up.
void ActiveFormatting::PopTo(std::size_t size) {
    while (stack_.size() > size) {
        const Open open = stack_.back();
        stack_.pop_back();
        places_[open.name].pop_back();
        if (open.special) specials_.pop_back();
        if (open.boundary) boundaries_.pop_back();
        if (!open.hasEntry) continue;
        open.entry->at = -1;
        if (open.entry->marker) ClearToMarker();
    }
}

// A closed cell (or caption, applet, ...) takes the formatting listed inside it along.
void ActiveFormatting::ClearToMarker() {
    while (!entries_.empty()) {
        const bool marker = entries_.back().marker;
        Forget(std::prev(entries_.end()));
        if (marker) return;
    }
}

void ActiveFormatting::Forget(Entries::iterator entry) {
    if (entry->at >= 0) stack_[static_cast<std::size_t>(entry->at)].hasEntry = false;
    entries_.erase(entry);
}

void ActiveFormatting::CloseParagraph() {
    const std::ptrdiff_t p = Top(kP);
    if (p > std::max(ScopeTop(), Top(kButton))) PopTo(static_cast<std::size_t>(p));
}

// A list item closes the open one of its list; a definition term or description, the open
// one of its list.
void ActiveFormatting::CloseItem(bool listItem) {
    const std::ptrdiff_t item = listItem ? Top(kLi) : std::max(Top(kDd), Top(kDt));
    const std::ptrdiff_t list = listItem ? std::max(Top(kUl), Top(kOl)) : Top(kDl);
    if (item > std::max(ScopeTop(), list)) PopTo(static_cast<std::size_t>(item));
}

// Inside a table, each table part closes the parts it cannot sit in.
void ActiveFormatting::CloseTablePart(std::uint64_t name, bool cell) {
    const std::ptrdiff_t table = Top(kTable);
    const std::ptrdiff_t section = std::max({Top(kTbody), Top(kThead), Top(kTfoot), table});
    const std::ptrdiff_t row = Top(kTr);
    if (cell && row > table) {
        PopTo(static_cast<std::size_t>(row) + 1);
    } else if (cell || name == kTr) {
        PopTo(static_cast<std::size_t>(section) + 1);
        if (cell) Push(kTr, true, false);
    } else {
        PopTo(static_cast<std::size_t>(table) + 1);
    }
}

// Reopens the listed elements that are no longer open, from the earliest of them on.
std::size_t ActiveFormatting::Reconstruct() {
    if (entries_.empty()) return 0;
    auto from = std::prev(entries_.end());
    if (from->marker || from->at >= 0) return 0;
    while (from != entries_.begin()) {
        const auto before = std::prev(from);
        if (before->marker || before->at >= 0) break;
        from = before;
    }
    std::size_t work = 0;
    for (; from != entries_.end(); ++from) {
        Push(from->name, false, false);
        Attach(from);
        // Each one was first looked for on the whole stack.
        work += from->reopenCost + stack_.size() / kStackStepsPerUnit;
    }
    return work;
}

std::size_t ActiveFormatting::PushFormatting(std::uint64_t name, const TagAttributes& attributes) {
    std::size_t work = 0;
    std::size_t identical = 0;
    Entries::iterator earliest = entries_.end();
    for (auto it = entries_.end(); it != entries_.begin();) {
        --it;
        if (it->marker) break;
        work += kIdenticalCheckWork;
        if (it->name == name && it->attributes == attributes.key) {
            ++identical;
            earliest = it;
        }
    }
    if (identical >= 3) Forget(earliest);
    Push(name, false, false);
    entries_.push_back(Entry{name, attributes.key, ReopenedBytes(attributes) / kReopenedBytesPerUnit, false, -1});
    Attach(std::prev(entries_.end()));
    return work;
}

// The latest listed element of that name since the last marker, or the end.
ActiveFormatting::Entries::iterator ActiveFormatting::Listed(std::uint64_t name, std::size_t& work) {
    for (auto it = entries_.end(); it != entries_.begin();) {
        --it;
        if (it->marker) break;
        ++work;
        if (it->name == name) return it;
    }
    return entries_.end();
}

// The end of a formatting element: the latest listed one of that name is closed, and
// repaired when it is misnested.
std::size_t ActiveFormatting::Adopt(std::uint64_t name) {
    std::size_t work = 0;
    const auto found = Listed(name, work);
    if (found == entries_.end()) return work + CloseElement(name, Scope::Any);
    AdoptListed(found);
    return work;
}

// True when the entry has left the list.
bool ActiveFormatting::AdoptListed(Entries::iterator found) {
    if (found->at < 0) {
        Forget(found);
        return true;
    }
    const std::ptrdiff_t at = found->at;
    if (at < ScopeTop()) return false;
    const auto blocks = std::distance(std::upper_bound(specials_.begin(), specials_.end(), at), specials_.end());
    if (blocks == 0) {
        PopTo(static_cast<std::size_t>(at));
        Forget(found);
        return true;
    }
    if (static_cast<std::size_t>(blocks) <= kRepairRounds) {
        // The blocks above keep a copy of it; the element itself leaves the list.
        Forget(found);
        return true;
    }
    // Past the repair's rounds a copy stays listed, open somewhere below the blocks: taken
    // as closed, so that it is counted as reopened.
    stack_[static_cast<std::size_t>(at)].hasEntry = false;
    found->at = -1;
    return false;
}

// An end tag of an element that is no formatting element.
std::size_t ActiveFormatting::CloseElement(std::uint64_t name, Scope scope) {
    const std::ptrdiff_t at = Top(name);
    if (at < 0) return 0;
    bool blocked = false;
    switch (scope) {
    case Scope::Any: // stops at the first block above its element
        blocked = !specials_.empty() && specials_.back() > at;
        break;
    case Scope::Element:
        blocked = at < ScopeTop();
        break;
    case Scope::Table: // an open cell is closed on the way
        blocked = at < Top(kTable);
        break;
    }
    if (!blocked) PopTo(static_cast<std::size_t>(at));
    return 0;
}

// A formatting element's start; `closesOpen` names a and nobr, one of which closes another.
std::size_t ActiveFormatting::FormattingStart(std::uint64_t name, std::uint64_t closesOpen,
                                              const TagAttributes& attributes) {
    std::size_t work = 0;
    if (closesOpen == kA) {
        // A link inside a link closes the first, which leaves the list in any case.
        const auto open = Listed(kA, work);
        if (open != entries_.end() && !AdoptListed(open)) Forget(open);
    } else if (closesOpen != 0) {
        work += Reconstruct();
        if (Top(name) > ScopeTop()) work += Adopt(name);
    }
    work += Reconstruct();
    return work + PushFormatting(name, attributes);
}

std::size_t ActiveFormatting::StartTag(std::string_view tag, const TagAttributes& attributes, bool selfClosing) {
    const std::uint64_t name = HashTagName(tag);
    const TagInfo info = TagInfoOf(name);
    std::size_t work = 0;
    switch (info.kind) {
    case TagKind::Ignored:
    case TagKind::RawText:
    case TagKind::Void:
        return 0;
    case TagKind::Xmp:
        CloseParagraph();
        return Reconstruct();
    case TagKind::VoidReopens:
        return Reconstruct();
    case TagKind::Hr:
        CloseParagraph();
        return 0;
    case TagKind::Table:
        CloseParagraph();
        Push(name, true, true);
        return 0;
    case TagKind::Caption:
    case TagKind::Colgroup:
    case TagKind::TableSection:
    case TagKind::Row:
    case TagKind::Cell:
        if (Top(kTable) < 0) return 0; // outside a table the parser drops them
        CloseTablePart(name, info.kind == TagKind::Cell);
        if (info.kind == TagKind::Cell || info.kind == TagKind::Caption)
            PushMarked(name);
        else
            Push(name, true, false);
        return 0;
    case TagKind::ListItem:
    case TagKind::DefinitionItem:
        CloseItem(info.kind == TagKind::ListItem);
        CloseParagraph();
        Push(name, true, false);
        return 0;
    case TagKind::Heading:
        CloseParagraph();
        if (!stack_.empty() && TagInfoOf(stack_.back().name).kind == TagKind::Heading) PopTo(stack_.size() - 1);
        Push(name, true, false);
        return 0;
    case TagKind::Block:
        CloseParagraph();
        Push(name, true, false);
        return 0;
    case TagKind::Button:
        if (Top(kButton) > ScopeTop()) PopTo(static_cast<std::size_t>(Top(kButton)));
        work = Reconstruct();
        Push(name, true, false);
        return work;
    case TagKind::Anchor:
    case TagKind::Nobr:
    case TagKind::Formatting:
        return FormattingStart(name, info.kind == TagKind::Formatting ? 0 : name, attributes);
    case TagKind::Boundary:
        work = Reconstruct();
        PushMarked(name);
        return work;
    case TagKind::Template:
        PushMarked(name);
        return 0;
    case TagKind::Option:
        if (!stack_.empty() && stack_.back().name == kOption) PopTo(stack_.size() - 1);
        work = Reconstruct();
        Push(name, false, false);
        return work;
    case TagKind::Other:
        break;
    }
    work = Reconstruct();
    // A self-closed element that no list names is taken as foreign (svg, math): nothing opens.
    if (!selfClosing) Push(name, info.special, false);
    return work;
}

std::size_t ActiveFormatting::EndTag(std::string_view tag) {
    const std::uint64_t name = HashTagName(tag);
    switch (TagInfoOf(name).kind) {
    case TagKind::Ignored:
    case TagKind::RawText:
    case TagKind::Void:
    case TagKind::Xmp:
    case TagKind::Hr:
        return 0;
    case TagKind::VoidReopens:
        return name == kBr ? Reconstruct() : 0; // "</br>" is read as "<br>"
    case TagKind::Anchor:
    case TagKind::Nobr:
    case TagKind::Formatting:
        return Adopt(name);
    case TagKind::Heading: {
        std::ptrdiff_t heading = -1;
        for (std::uint64_t h : kHeadings)
            heading = std::max(heading, Top(h));
        if (heading > ScopeTop()) PopTo(static_cast<std::size_t>(heading));
        return 0;
    }
    case TagKind::ListItem:
        CloseItem(true);
        return 0;
    case TagKind::Block:
        if (name == kP) {
            CloseParagraph();
            return 0;
        }
        return CloseElement(name, Scope::Element);
    case TagKind::Table:
    case TagKind::Caption:
    case TagKind::Colgroup:
    case TagKind::TableSection:
    case TagKind::Row:
    case TagKind::Cell:
        return CloseElement(name, Scope::Table);
    case TagKind::Boundary:
    case TagKind::Template:
    case TagKind::DefinitionItem:
    case TagKind::Button:
        return CloseElement(name, Scope::Element);
    case TagKind::Option:
    case TagKind::Other:
        break;
    }
    return CloseElement(name, Scope::Any);
}

std::size_t ActiveFormatting::Text(std::size_t bytes, bool whitespaceOnly) {
    if (bytes == 0) return 0;
    if (whitespaceOnly && !stack_.empty() && IsTableContext(stack_.back().name)) return 0;
    std::size_t work = Reconstruct();
    // Every character looks for the latest listed element on the stack, from its bottom.
    if (!entries_.empty() && !entries_.back().marker && entries_.back().at >= 0)
        work += bytes * (static_cast<std::size_t>(entries_.back().at) + 3) / kStackStepsPerUnit;
    return work;
}

} // namespace veltrane
