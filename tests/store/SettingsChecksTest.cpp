#include "store/SettingsChecks.h"

#include "store/HistoryAddress.h"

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
        {"POSTGRESQL://veltrane:secret@db.example.com/history", false},
        {"postgresql://veltrane@db.example.com/history?password=secret", false},
        {"postgresql://veltrane@db.example.com/history?sslmode=verify-full", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(HistoryLocationProblem(c.location), c.passes ? std::nullopt : std::optional<std::string>(refused));
    }
}

TEST(SettingsChecks, HistoryAddressesTheStoreCannotOpenAreRefusedMasked) {
    const std::string cases[] = {
        "postgresql://veltrane@db.example.com:99999/history",
        "postgresql://veltrane:sec/ret@db.example.com/history",
        "postgresq://veltrane:secret@db.example.com/history",
        "postgresql://veltrane@db.example.com/history?sslmode=sometimes",
    };
    for (const std::string& location : cases) {
        SCOPED_TRACE(location);
        const auto problem = HistoryLocationProblem(location);
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->starts_with("The history address " + MaskedLocation(location) + " cannot be used: "))
            << *problem;
        EXPECT_EQ(problem->find("sec"), std::string::npos) << *problem;
    }
}

} // namespace
} // namespace veltrane
