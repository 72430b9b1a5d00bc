// Any page as a checked linking page with its link details. Rel holds only "nofollow",
// "ugc" and "sponsored", in that order, one blank apart; Robots is empty, "noindex",
// "nofollow" or "noindex,nofollow" and holds what the X-Robots-Tag header said; Link Type is
// empty, "text" or "image". HTTP Status and Final URL are the response's. A Duplicate row is
// never downloaded and has no details; neither has a download that failed before any
// answer, nor a row without details asked for. Rel and Link Type come from a link, so a
// page without "href" has none; Robots beyond the header needs a <meta>.

#include "DetailCells.h"
#include "FuzzCheck.h"

#include "core/Text.h"
#include "deeplink/LinkDetails.h"
#include "deeplink/PageCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>

using namespace veltrane;

namespace {

constexpr std::array<std::string_view, 8> kRelValues = {
    "", "nofollow", "ugc", "sponsored", "nofollow ugc", "nofollow sponsored", "ugc sponsored", "nofollow ugc sponsored"};
constexpr std::array<std::string_view, 4> kRobotsValues = {"", "noindex", "nofollow", "noindex,nofollow"};
constexpr std::array<std::string_view, 3> kLinkTypes = {"", "text", "image"};
constexpr std::array<long, 6> kStatuses = {200, 0, 301, 404, 500, 203};
constexpr std::array<const char*, 4> kSites = {"site.test", "http://www.site.test/", "SITE.TEST", "https://site.test:8080"};

template <std::size_t N>
bool OneOf(const std::string& value, const std::array<std::string_view, N>& values) {
    for (const std::string_view v : values)
        if (value == v) return true;
    return false;
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::uint8_t flags = input.ConsumeIntegral<std::uint8_t>();
    const bool duplicate = (flags & 0x07) == 0x07;
    const bool details = (flags & 0x08) == 0;
    const bool failed = (flags & 0x70) == 0x70; // nothing answered at all
    const std::string robotsHeader = input.ConsumeRandomLengthString(40);
    const std::string finalUrl = input.ConsumeRandomLengthString(60);
    const char* siteRoot = kSites[input.ConsumeIntegralInRange<std::size_t>(0, kSites.size() - 1)];

    PageDownload answer;
    if (!failed) {
        answer.status = kStatuses[(flags >> 4) % kStatuses.size()];
        answer.finalUrl = finalUrl;
        answer.headers = {{"content-type", "text/html"}};
        if (!robotsHeader.empty()) answer.headers.emplace_back(flags & 0x80 ? "X-Robots-Tag" : "x-robots-tag", robotsHeader);
        answer.body = input.ConsumeRemainingBytesAsString();
    }
    int downloads = 0;
    const auto download = [&](const std::string&) {
        ++downloads;
        return answer;
    };
    const auto pageRank = [](const std::string&) { return AuthorityFigureOf("3"); };

    const PageCheckJob job{"http://linker.test/dir/page.html", siteRoot, duplicate, details};
    const CheckedLink link = CheckPage(job, download, pageRank);
    // The detail columns as the table shows them.
    const DetailCells d = Shown(link.details);

    FUZZ_CHECK(OneOf(d.rel, kRelValues));
    FUZZ_CHECK(OneOf(d.robots, kRobotsValues));
    FUZZ_CHECK(OneOf(d.linkType, kLinkTypes));
    if (duplicate) {
        FUZZ_CHECK(link.status == LinkStatus::Duplicate && downloads == 0 && IsEmpty(d));
        return 0;
    }
    FUZZ_CHECK(downloads == 1);
    if (answer.body.empty()) FUZZ_CHECK(link.status == LinkStatus::DownloadError);
    if (!details || failed) {
        FUZZ_CHECK(IsEmpty(d));
        return 0;
    }

    FUZZ_CHECK(d.httpStatus == (answer.status > 0 ? std::to_string(answer.status) : ""));
    FUZZ_CHECK(d.finalUrl == answer.finalUrl);
    if (!d.rel.empty() || !d.linkType.empty()) FUZZ_CHECK(PosNoCase("href", answer.body) > 0);
    if (!d.rel.empty()) FUZZ_CHECK(PosNoCase("rel", answer.body) > 0);

    RobotsDirectives fromHeader;
    fromHeader.ReadHeader(robotsHeader);
    RobotsDirectives shown;
    shown.Read(d.robots);
    FUZZ_CHECK(shown.Column() == d.robots);
    FUZZ_CHECK(shown.noindex >= fromHeader.noindex && shown.nofollow >= fromHeader.nofollow);
    if (PosNoCase("meta", answer.body) == 0) FUZZ_CHECK(d.robots == fromHeader.Column());

    // The column forms read back as themselves.
    FUZZ_CHECK(RelColumn(d.rel) == d.rel);
    const std::string rel = RelColumn(robotsHeader);
    FUZZ_CHECK(OneOf(rel, kRelValues) && RelColumn(rel) == rel);
    return 0;
}
