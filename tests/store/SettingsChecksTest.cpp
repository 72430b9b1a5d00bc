#include "store/SettingsChecks.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(SettingsChecks, BaseAddresses) {
    const std::string refused = "The Moz base address must be an http or https address with a host.";
    struct Case {
        std::string typed;
        std::string saved; // empty: refused
    } cases[] = {
        {"https://lsapi.seomoz.com", "https://lsapi.seomoz.com"},
        {"HTTP://127.0.0.1:8180/", "HTTP://127.0.0.1:8180"},
        {"http://x.localhost:8180/api//", "http://x.localhost:8180/api"},
        {"https://", ""},
        {"ftp://lsapi.seomoz.com", ""},
        {"lsapi.seomoz.com", ""},
        {"https://user@lsapi.seomoz.com", ""},
        {"https://:8180/", ""},
        {"https://lsapi.seomoz.com/?key=1", ""},
        {"https://lsapi.seomoz.com/#top", ""},
        {"https://lsapi seomoz.com", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string url = c.typed;
        const auto problem = BaseAddressProblem("Moz", url);
        if (c.saved.empty()) {
            EXPECT_EQ(problem, refused);
        } else {
            EXPECT_EQ(problem, std::nullopt);
            EXPECT_EQ(url, c.saved);
        }
    }
}

TEST(SettingsChecks, HistoryLocations) {
    const std::string refused = "The history address must not hold a password: give it in PGPASSWORD or ~/.pgpass.";
    struct Case {
        std::string location;
        bool passes;
    } cases[] = {
        {"", true},
        {"/home/u/history.sqlite", true},
        {"/home/u/user:secret@history.sqlite", true}, // a file, however it is named
        {"postgresql://veltrane@db.example.com:5432/history", true},
        {"postgresql://veltrane:secret@db.example.com/history", false},
        {"postgres://veltrane:secret@db.example.com/history", false},
        {"postgresql://veltrane:@db.example.com/history", true}, // an empty password is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(HistoryLocationProblem(c.location), c.passes ? std::nullopt : std::optional<std::string>(refused));
    }
}

} // namespace
} // namespace veltrane
