/*
 * Answers /fault/ requests with responses that are broken, slow or oversized on purpose.
 * ServeFault picks a handler by exact path; the handler reads its numbers through Number, answers
 * 400 when one is missing or refused, and otherwise fills in the response. Longer bodies are
 * computed from the byte offset inside content providers, which httplib calls after the handler
 * has returned. Those of Stall and Drip hold the ShutdownSignal by reference, so it must outlive
 * the connections.
 */
#include "FaultRoutes.h"

#include "RawTargetServer.h"
#include "core/UrlHelpers.h"
#include "standin/Query.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace veltrane::standin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The most that one provider call builds, so a body of kMaxFaultBytes is not held in memory as a
// whole.
constexpr std::size_t kWriteChunk = 64 * 1024;
constexpr char kPlain[] = "text/plain";

// A missing parameter and one that ParseCount refuses both give nullopt; a caller that must tell
// them apart asks RawParam first, as Stall does.
std::optional<std::uint64_t> Number(std::string_view query, std::string_view key, std::uint64_t max) {
    const auto raw = RawParam(query, key);
    if (!raw) return std::nullopt;
    return ParseCount(DecodeQueryValue(*raw), max);
}

void BadRequest(httplib::Response& response, const std::string& message) {
    response.status = 400;
    response.set_content(message + "\n", kPlain);
}

// Bytes offset .. offset + count of the fault pattern.
std::string Pattern(std::uint64_t offset, std::size_t count, bool withNul) {
    std::string bytes(count, '\0');
    // Each byte depends only on its absolute position, so the body is the same however it is cut
    // into chunks. Position 26 is 'a' again, and position 50 is 'y' or, with withNul, zero.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i;
        bytes[i] = withNul && at % 100 == 50 ? '\0' : static_cast<char>('a' + at % 26);
    }
    return bytes;
}

bool WritePattern(httplib::DataSink& sink, std::uint64_t offset, std::size_t count, bool withNul) {
    const std::string bytes = Pattern(offset, count, withNul);
    return sink.write(bytes.data(), bytes.size());
}

void Sized(std::string_view query, httplib::Response& response, bool withNul) {
    const auto n = Number(query, "n", kMaxFaultBytes);
    if (!n) return BadRequest(response, "needs n=BYTES, 0 to " + std::to_string(kMaxFaultBytes));
    if (*n == 0) return response.set_content("", kPlain);
    response.set_content_provider(*n, kPlain,
                                  [withNul](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      // Writing less than length is fine: httplib calls again with
                                      // the advanced offset until n bytes are out.
                                      return WritePattern(sink, offset, std::min(length, kWriteChunk), withNul);
                                  });
}

void Stall(std::string_view query, httplib::Response& response, ShutdownSignal& shutdown) {
    // The mere presence of before= chooses this form, so a bad value gives 400 and does not fall
    // through to after=.
    if (RawParam(query, "before")) {
        const auto ms = Number(query, "before", UINT64_MAX);
        if (!ms) return BadRequest(response, "needs before=MILLISECONDS");
        // Long waits are cut, not refused: before=90000 waits 60000 ms. The cut comes before the
        // conversion because milliseconds has a signed count.
        const auto wait = milliseconds(std::min<std::uint64_t>(*ms, kMaxFaultWaitMs));
        // This wait runs in the handler itself, so not even the headers have gone out yet.
        if (!shutdown.WaitFor(wait)) {
            response.status = 503;
            return response.set_content("stopping\n", kPlain);
        }
        return response.set_content("stalled " + std::to_string(wait.count()) + " ms\n", kPlain);
    }
    const auto after = Number(query, "after", kMaxFaultBytes);
    const auto ms = Number(query, "ms", UINT64_MAX);
    if (!after || !ms) return BadRequest(response, "needs before=MILLISECONDS, or after=BYTES&ms=MILLISECONDS");
    const auto wait = milliseconds(std::min<std::uint64_t>(*ms, kMaxFaultWaitMs));
    const std::uint64_t sent = *after;
    // The announced length is longer than what is sent, so the client keeps waiting for more.
    response.set_content_provider(
        sent + 1, kPlain, [sent, wait, &shutdown](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // With after=5, six bytes are announced and five sent; the next call arrives with
            // offset 5 and goes on to the silence. With after=0 the silence follows the headers at
            // once.
            if (offset < sent)
                return WritePattern(sink, offset, std::min<std::uint64_t>(sent - offset, kWriteChunk), false);
            shutdown.WaitFor(wait);
            return false; // ends the connection
        });
}

void Drip(std::string_view query, httplib::Response& response, ShutdownSignal& shutdown) {
    const auto n = Number(query, "n", kMaxFaultBytes);
    const auto every = Number(query, "every", UINT64_MAX);
    if (!n || !every) return BadRequest(response, "needs n=BYTES&every=MILLISECONDS");
    if (*n == 0) return response.set_content("", kPlain);
    // The cap applies to a single gap here and, through the deadline, to all gaps together.
    const auto gap = milliseconds(std::min<std::uint64_t>(*every, kMaxFaultWaitMs));
    // The whole drip is capped too: past the cap the rest goes out at once.
    const auto deadline = std::make_shared<Clock::time_point>(Clock::now() + milliseconds(kMaxFaultWaitMs));
    response.set_content_provider(
        *n, kPlain, [gap, deadline, &shutdown](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const auto now = Clock::now();
            if (now >= *deadline) return WritePattern(sink, offset, std::min(length, kWriteChunk), false);
            // The first byte goes out without a wait. Later gaps are cut to the time left, so a
            // long one does not run past the deadline; a stop of the server ends the body early.
            if (offset > 0 &&
                !shutdown.WaitFor(std::min(gap, std::chrono::duration_cast<milliseconds>(*deadline - now))))
                return false;
            return WritePattern(sink, offset, 1, false);
        });
}

void Redirect(std::string_view query, httplib::Response& response) {
    const auto n = Number(query, "n", 1000);
    const auto to = RawTail(query, "to");
    if (!n || !to) return BadRequest(response, "needs n=HOPS (1 to 1000)&to=URL");
    const std::string target = DecodeQueryValue(*to);
    // A line break would end the Location header and start another. The explicit length of 3 is
    // needed for the zero byte to be part of the set.
    if (target.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return BadRequest(response, "to= must not hold line breaks or zero bytes");
    // With n=3 the client is sent to n=2, then n=1, then the target. The target is encoded again
    // since the next hop decodes it once.
    const std::string location =
        *n > 1 ? "/fault/redirect?n=" + std::to_string(*n - 1) + "&to=" + UrlEncode(target) : target;
    response.status = 302;
    response.set_header("Location", location);
    response.set_content("Redirecting\n", kPlain);
}

} // namespace

void ServeFault(std::string_view path, std::string_view query, httplib::Response& response, ShutdownSignal& shutdown) {
    if (path == "/fault/status") {
        const auto code = Number(query, "code", 599);
        // Codes below 200 are interim answers in HTTP, after which a client still waits for the
        // final one.
        if (!code || *code < 200) return BadRequest(response, "needs code=STATUS, 200 to 599");
        response.status = static_cast<int>(*code);
        return response.set_content(DecodeQueryValue(RawParam(query, "body").value_or(std::string_view())), kPlain);
    }
    if (path == "/fault/size") return Sized(query, response, false);
    if (path == "/fault/nul") return Sized(query, response, true);
    if (path == "/fault/stall") return Stall(query, response, shutdown);
    if (path == "/fault/drip") return Drip(query, response, shutdown);
    if (path == "/fault/redirect") return Redirect(query, response);
    if (path == "/fault/reset") {
        // On success the response is left untouched, as there is no connection to send it on.
        if (ResetCurrentConnection()) return;
        response.status = 500;
        return response.set_content("could not find the connection to reset\n", kPlain);
    }
    response.status = 404;
    response.set_content("unknown fault; try status, size, nul, stall, drip, redirect or reset\n", kPlain);
}

} // namespace veltrane::standin
