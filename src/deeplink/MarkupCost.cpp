#include "deeplink/MarkupCost.h"

#include "core/Text.h"
#include "deeplink/ActiveFormatting.h"

#include <algorithm>
#include <vector>

namespace veltrane {

namespace {

constexpr std::size_t kTagWork = 8;
constexpr std::size_t kFormattingTagWork = 32;
constexpr std::size_t kTablePartWork = 32;
constexpr std::size_t kRepairWork = 1024;
// How far down the open elements an end tag is matched; past it, it counts as stray.
constexpr std::size_t kRepairReach = 16;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return EqualsNoCase(name, n); });
}

// Elements that never hold others, or that the parser closes by themselves at the next
// sibling: they add no depth.
bool AddsNoDepth(std::string_view name) {
    return OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                        "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "p", "li", "dt", "dd",
                        "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "colgroup", "rb", "rt",
                        "rp", "html", "head", "body"});
}

// Table parts: content in the wrong place of a table is moved out of it (foster parenting)
// and each part checks the table scope.
bool IsTablePart(std::string_view name) {
    return OneOf(name, {"table", "caption", "colgroup", "col", "tbody", "thead", "tfoot", "tr", "td", "th"});
}

// The work a tag costs beyond walking the open elements: a constant for every tag, more for
// formatting elements, which the parser keeps a list of and repairs when misnested (work
// that a start or end tag of one of them may cause), and for table parts.
std::size_t TagWork(std::string_view name) {
    if (IsFormattingElement(name)) return kFormattingTagWork;
    if (IsTablePart(name)) return kTablePartWork;
    return kTagWork;
}

// Elements whose content is text up to their own end tag.
bool HoldsRawText(std::string_view name) {
    return OneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

class Scan {
public:
    explicit Scan(std::string_view page) : page_(page) {}

    std::size_t Run(std::size_t budget) {
        std::size_t at = 0;
        std::size_t textFrom = 0;
        while ((at = page_.find('<', at)) != std::string_view::npos) {
            if (!OpensConstruct(at)) { // a "<" that opens nothing is text
                ++at;
                continue;
            }
            if (Text(textFrom, at) > budget) return textFrom;
            const std::size_t tagStart = at;
            at = Tag(at);
            if (work_ > budget) return tagStart;
            textFrom = at;
        }
        if (Text(textFrom, page_.size()) > budget) return textFrom;
        return page_.size();
    }

    std::size_t Work() const { return work_; }

private:
    bool OpensConstruct(std::size_t at) const {
        if (at + 1 >= page_.size()) return false;
        const char next = page_[at + 1];
        return next == '!' || next == '?' || next == '/' || IsLetter(next);
    }

    // Text between constructs, whose characters make the parser reopen formatting elements.
    std::size_t Text(std::size_t from, std::size_t to) {
        if (to <= from) return work_;
        const std::string_view text = page_.substr(from, to - from);
        const bool blank = std::all_of(text.begin(), text.end(), IsSpace);
        work_ += formatting_.Text(text.size(), blank);
        return work_;
    }

    // Reads the construct opening at page_[at] == '<' and returns where scanning goes on.
    std::size_t Tag(std::size_t at) {
        const char next = page_[at + 1];
        if (next == '!') {
            if (page_.substr(at, 4) == "<!--") return After(page_.find("-->", at + 4), 3);
            return After(page_.find('>', at + 2), 1);
        }
        if (next == '?') return After(page_.find('>', at + 2), 1);
        if (next == '/') {
            std::size_t end = at + 2;
            while (end < page_.size() && !IsSpace(page_[end]) && page_[end] != '/' && page_[end] != '>')
                ++end;
            EndTag(page_.substr(at + 2, end - at - 2));
            return After(page_.find('>', at + 2), 1);
        }
        return StartTag(at + 1);
    }

    // Closing walks the open elements down to the one it closes; a stray end tag walks all
    // of them, and one that closes elements opened after its own repairs them, which costs
    // the parser most.
    void EndTag(std::string_view name) {
        work_ += open_.size() + TagWork(name) + formatting_.EndTag(name);
        if (AddsNoDepth(name)) return;
        for (std::size_t k = 0; k < open_.size() && k < kRepairReach; ++k) {
            if (!EqualsNoCase(open_[open_.size() - 1 - k], name)) continue;
            if (k > 0) work_ += kRepairWork;
            open_.resize(open_.size() - 1 - k);
            return;
        }
    }

    std::size_t StartTag(std::size_t at) {
        const std::size_t nameStart = at;
        while (at < page_.size() && !IsSpace(page_[at]) && page_[at] != '/' && page_[at] != '>')
            ++at;
        const std::string_view name = page_.substr(nameStart, at - nameStart);
        // Every attribute is compared with those before it.
        std::size_t attributes = 0;
        TagAttributes listed;
        bool selfClosing = false;
        while (at < page_.size() && page_[at] != '>') {
            const char c = page_[at];
            if (IsSpace(c)) {
                ++at;
                continue;
            }
            if (c == '/') {
                selfClosing = at + 1 < page_.size() && page_[at + 1] == '>';
                ++at;
                continue;
            }
            selfClosing = false;
            ++attributes;
            work_ += attributes;
            const std::size_t attributeStart = at;
            while (at < page_.size() && !IsSpace(page_[at]) && page_[at] != '/' && page_[at] != '>' &&
                   page_[at] != '=')
                ++at;
            const std::string_view attribute = page_.substr(attributeStart, at - attributeStart);
            std::string_view value;
            while (at < page_.size() && IsSpace(page_[at]))
                ++at;
            if (at < page_.size() && page_[at] == '=') {
                ++at;
                while (at < page_.size() && IsSpace(page_[at]))
                    ++at;
                const std::size_t valueStart = at;
                if (at < page_.size() && (page_[at] == '"' || page_[at] == '\'')) {
                    const std::size_t close = page_.find(page_[at], at + 1);
                    if (close == std::string_view::npos) return page_.size();
                    value = page_.substr(valueStart + 1, close - valueStart - 1);
                    at = close + 1;
                } else {
                    while (at < page_.size() && !IsSpace(page_[at]) && page_[at] != '>')
                        ++at;
                    value = page_.substr(valueStart, at - valueStart);
                }
            }
            listed.Add(attribute, value);
        }
        if (at >= page_.size()) return page_.size();
        ++at; // '>'
        work_ += TagWork(name) + formatting_.StartTag(name, listed, selfClosing);
        if (!selfClosing && !AddsNoDepth(name)) {
            open_.push_back(name);
            work_ += open_.size();
        }
        if (HoldsRawText(name)) return RawTextEnd(at, name);
        return at;
    }

    // Past the element's end tag, "</name" in any case.
    std::size_t RawTextEnd(std::size_t at, std::string_view name) {
        while ((at = page_.find("</", at)) != std::string_view::npos) {
            if (StartsWithNoCase(page_.substr(at + 2), name)) return at;
            at += 2;
        }
        return page_.size();
    }

    std::size_t After(std::size_t found, std::size_t length) const {
        return found == std::string_view::npos ? page_.size() : found + length;
    }

    std::string_view page_;
    std::vector<std::string_view> open_; // names of the elements open, innermost last
    ActiveFormatting formatting_;
    std::size_t work_ = 0;
};

} // namespace

std::size_t AffordableMarkupLength(std::string_view page, std::size_t budget) {
    return Scan(page).Run(budget);
}

std::size_t MarkupWork(std::string_view page) {
    Scan scan(page);
    scan.Run(static_cast<std::size_t>(-1));
    return scan.Work();
}

} // namespace veltrane
