// Any Host value and request target as the stand-in receives them. The address used for
// generated links is the Host value when that is a plain host[:port], the loopback address
// otherwise; every request gets a page (200), a refusal (403) or a not-found page (404) with
// a text content type and a body (an export of no lines aside), and the same request always
// gets the same reply.

#include "FuzzCheck.h"

#include "standin/Routes.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace veltrane::standin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string hostHeader = input.ConsumeRandomLengthString(40);
    const Seed seed = input.ConsumeIntegralInRange<Seed>(0, 3);
    const std::string target = input.ConsumeRemainingBytesAsString();

    const std::string hostPort = ServiceHostPort(hostHeader, 8180);
    FUZZ_CHECK(!hostPort.empty() && hostPort.size() <= 255);
    FUZZ_CHECK(hostPort.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
               std::string::npos);
    FUZZ_CHECK(hostPort == hostHeader || hostPort == "127.0.0.1:8180");

    const Reply reply = RouteRequest(seed, hostPort, target);
    FUZZ_CHECK(reply.status == 200 || reply.status == 403 || reply.status == 404);
    FUZZ_CHECK(reply.contentType.starts_with("text/"));
    // Only an export may be empty: a site with no linking pages has no lines.
    FUZZ_CHECK(!reply.body.empty() || (reply.status == 200 && reply.contentType.starts_with("text/plain")));
    FUZZ_CHECK(reply.delayMs >= 0 && reply.delayMs <= kLinkingStallMs);

    const Reply again = RouteRequest(seed, hostPort, target);
    FUZZ_CHECK(again.status == reply.status && again.body == reply.body && again.delayMs == reply.delayMs);
    return 0;
}
