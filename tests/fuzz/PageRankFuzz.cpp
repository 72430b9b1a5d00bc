// The PageRank service's answer and the cell shown for it. The reduced answer is "0" or one
// or two bytes from after the answer's last ':' with no blank at either end; the cell is "-"
// or the answer itself exactly when that reads as a 32-bit integer other than -999. A request
// built for any address is one the stand-in service accepts, and the figure it answers
// comes through both steps unchanged.

#include "FuzzCheck.h"

#include "core/PageRankQuery.h"
#include "deeplink/LinkCheck.h"
#include "standin/Content.h"
#include "standin/Query.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

using namespace veltrane;

namespace {

// Blanks, an optional sign (not "+-"), decimal digits to the end, within 32 bits.
bool IsIntegerText(const std::string& text, long long& value) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i == text.size()) return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > 1LL << 32) return false;
    }
    if (negative) value = -value;
    return value >= INT_MIN && value <= INT_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::AsText(data, size));

    const std::string reduced = ReducePageRankAnswer(text);
    FUZZ_CHECK(!reduced.empty() && reduced.size() <= 2);
    FUZZ_CHECK(static_cast<unsigned char>(reduced.front()) > 32 && static_cast<unsigned char>(reduced.back()) > 32);
    FUZZ_CHECK(!fuzz::Contains(reduced, ":"));
    FUZZ_CHECK(reduced == "0" || fuzz::Contains(text, reduced));

    for (const std::string& answer : {text, reduced}) {
        const std::optional<int> figure = PageRankFigure(answer);
        long long value = 0;
        const bool shown = IsIntegerText(answer, value) && value != -999;
        FUZZ_CHECK(figure.has_value() == shown && (!figure || *figure == value));
    }

    // The request for the input as a page address, as the service sees it.
    const std::string request = PageRankRequestUrl("127.0.0.1:8180", text);
    constexpr std::string_view kPrefix = "http://127.0.0.1:8180";
    FUZZ_CHECK(request.starts_with(kPrefix));
    const auto target = standin::SplitTarget(std::string_view(request).substr(kPrefix.size()));
    FUZZ_CHECK(target.path == "/search");
    const standin::PageRankAnswer answer = standin::AnswerPageRankQuery(2024, target.query);
    FUZZ_CHECK(answer.accepted && answer.status == 200);
    const int figure = standin::PageRankFigure(2024, text);
    FUZZ_CHECK(figure >= 0 && figure <= 10);
    FUZZ_CHECK(PageRankFigure(ReducePageRankAnswer(answer.body)) == figure);
    return 0;
}
