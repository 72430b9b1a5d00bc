// A team history's address as the store reads it, and the masking every message that names a
// location goes through: no refusal may show the password, however broken the address is.

#include "store/HistoryAddress.h"
#include "store/HistoryStore.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// Each row pairs an address with the parts it must give. What the address leaves out comes back as
// port 5432 or as an empty user or sslmode. The rows also hold the rules on spelling: the scheme
// is read in any case, the host comes back in lower case, percent escapes are decoded in user and
// database, an IPv6 host loses its brackets, and the last of two sslmode items wins.
TEST(HistoryAddress, ValidAddressesGiveTheirParts) {
    struct Case {
        std::string location;
        PostgresAddress parts;
    } cases[] = {
        {"postgresql://veltrane@db.example.com/history", {"veltrane", "db.example.com", "history", 5432, ""}},
        {"postgres://ann@DB.Example.COM:6543/team?sslmode=require", {"ann", "db.example.com", "team", 6543, "require"}},
        {"POSTGRESQL://ann@db/team?sslmode=verify-full", {"ann", "db", "team", 5432, "verify-full"}},
        {"PostgreS://db:1/team", {"", "db", "team", 1, ""}},
        {"postgresql://an%40n@[::1]:65535/my%20db?sslmode=disable", {"an@n", "::1", "my db", 65535, "disable"}},
        {"postgresql://veltrane:@db/h", {"veltrane", "db", "h", 5432, ""}}, // an empty password is none
        {"postgresql://me@db/h?sslmode=allow&sslmode=prefer", {"me", "db", "h", 5432, "prefer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const PostgresAddressReading reading = ReadPostgresAddress(c.location);
        // The parts mean something only when the reading succeeded, so a refusal ends the test
        // here and prints its message.
        ASSERT_EQ(reading.problem, AddressProblem::None) << reading.message;
        EXPECT_EQ(reading.address.user, c.parts.user);
        EXPECT_EQ(reading.address.host, c.parts.host);
        EXPECT_EQ(reading.address.database, c.parts.database);
        // Ports 1 and 65535 are both taken, and the refusals below hold 0 and 99999, so the two
        // tables fix the range from both sides.
        EXPECT_EQ(reading.address.port, c.parts.port);
        EXPECT_EQ(reading.address.sslmode, c.parts.sslmode);
        EXPECT_EQ(MaskedLocation(c.location), c.location) << "an address without a password is shown as given";
    }
}

// Each refused address goes through both entry points: ReadPostgresAddress, which returns the
// problem, and ParsePostgresAddress, which throws it. The order of the checks shows in the rows:
// an address with both a password and a bad port, like me:s3cret@db:99999, is reported for its
// password, not for its form.
TEST(HistoryAddress, RefusalsNameTheProblemAndNeverThePassword) {
    const std::string form = "not an address of the form postgresql://USER@HOST[:PORT]/DBNAME";
    const std::string noDatabase = "the address names no database (postgresql://USER@HOST[:PORT]/DBNAME)";
    const std::string password = "history: the PostgreSQL address must not hold a password; give it in PGPASSWORD or "
                                 "~/.pgpass";
    struct Case {
        std::string location;
        AddressProblem problem;
        std::string says; // the whole message for a password, else what follows "history LOCATION: "
    } cases[] = {
        {"postgresql://me:s3cret@db/h", AddressProblem::Password, password},
        {"POSTGRESQL://me:s3cret@db:99999/h", AddressProblem::Password, password},
        {"postgresql://me:s3 cret@db/h", AddressProblem::Password, password},
        {"postgresql://me:s3%zzcret@db/h", AddressProblem::Password, password},
        {"postgresql://me:p@ss@db/h", AddressProblem::Password, password},
        {"postgresql://me@db/h?password=s3cret", AddressProblem::Password, password},
        {"postgresql://me@db/h?password=", AddressProblem::Password, password},
        {"postgresql://me@db/h?sslmode=require&PASSWORD=s3cret", AddressProblem::Password, password},
        {"postgresql://me@db/h?%70assword=s3cret", AddressProblem::Password, password},
        // Passwords the reading cannot tell from the rest: masked all the same.
        {"postgresql://me:s3/cret@db/h", AddressProblem::Malformed, form},
        {"postgresql://me:s3#cret@db/h", AddressProblem::Malformed, form},
        {"postgresql://me:s3cret", AddressProblem::Malformed, form},
        {"postgresq://me:s3cret@db/h", AddressProblem::Malformed, form},
        {"mysql://me:s3cret@db/h", AddressProblem::Malformed, form},
        {" postgresql://me:s3cret@db/h", AddressProblem::Malformed, form},
        {"postgresql:/me:s3cret@db/h", AddressProblem::Malformed, form},
        // Without a password.
        {"postgresql://me@db:99999/h", AddressProblem::Malformed, form},
        {"postgresql://me@db:0/h", AddressProblem::Malformed, form},
        {"postgresql://me@db:54x/h", AddressProblem::Malformed, form},
        {"postgresql://me@d b/h", AddressProblem::Malformed, form},
        {"postgresql://me@db/h ", AddressProblem::Malformed, form},
        {"postgresql://m%zze@db/h", AddressProblem::Malformed, form},
        {"postgresql://me@db/h%zz", AddressProblem::Malformed, form},
        {"postgresql://me@db/h?sslmode=%zz", AddressProblem::Malformed, form},
        {"postgresql://me@/h", AddressProblem::Malformed, form},
        {"postgresql://me@[::1/h", AddressProblem::Malformed, form},
        {"postgresql://me@[::1]x/h", AddressProblem::Malformed, form},
        {"postgresql://me@db/h#top", AddressProblem::Malformed, form},
        {"postgresql://me@db", AddressProblem::NoDatabase, noDatabase},
        {"postgresql://me@db/", AddressProblem::NoDatabase, noDatabase},
        {"postgresql://me@db/a/b", AddressProblem::NoDatabase, noDatabase},
        {"postgresql://me@db/h?sslmode=bogus", AddressProblem::QueryItem, ""},
        {"postgresql://me@db/h?sslmode", AddressProblem::QueryItem, ""},
        {"postgresql://me@db/h?application_name=x", AddressProblem::QueryItem, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const PostgresAddressReading reading = ReadPostgresAddress(c.location);
        EXPECT_EQ(reading.problem, c.problem) << reading.message;
        // The two halves are looked for apart because several rows split the password with a
        // space, slash, hash or bad escape; a search for the whole word would miss a message
        // showing just one piece. The row with p@ss holds neither half and is covered by the
        // comparison of the whole message.
        EXPECT_EQ(reading.message.find("s3"), std::string::npos) << reading.message;
        EXPECT_EQ(reading.message.find("cret"), std::string::npos) << reading.message;
        // The message for a password names no location at all, so it is compared whole. For a
        // query item only the list of accepted modes is looked for, which leaves the rest of the
        // wording free. The other refusals must be the masked location followed by the reason.
        if (c.problem == AddressProblem::Password) {
            EXPECT_EQ(reading.message, c.says);
        } else if (c.problem == AddressProblem::QueryItem) {
            EXPECT_NE(
                reading.message.find("takes only sslmode=disable, allow, prefer, require, verify-ca or verify-full"),
                std::string::npos)
                << reading.message;
        } else {
            // The expected text is built with MaskedLocation itself, so this line proves that the
            // message uses the masking. What the masking gives is fixed by literal strings in the
            // next test.
            EXPECT_EQ(reading.message, "history " + MaskedLocation(c.location) + ": " + c.says);
        }
        try {
            ParsePostgresAddress(c.location);
            // Reached only when nothing was thrown. It records a failure and lets the loop go on
            // to the remaining addresses.
            ADD_FAILURE() << "taken";
        } catch (const HistoryError& e) {
            // Both entry points must word a refusal alike, so a caller may use either one.
            EXPECT_EQ(e.what(), reading.message);
        }
    }
}

// The masking works on text that need not be a readable address. The password runs from the colon
// after the user to the last @, so me:p@ss/w?rd@db becomes me:***@db although it holds an @, a
// slash and a question mark; with no @ at all, everything after that colon is hidden. A password
// item in the query is hidden up to the next & or #, for each such item and in any case of its
// name. The colon before a port hides nothing.
TEST(HistoryAddress, MaskingHidesEveryPasswordEvenInBrokenAddresses) {
    struct Case {
        std::string location, shown;
    } cases[] = {
        {"postgresql://me:s3cret@db:99999/h", "postgresql://me:***@db:99999/h"},
        {"postgresql://me:s3 cret@db/h", "postgresql://me:***@db/h"},
        {"postgresql://me:s3%zzcret@db/h", "postgresql://me:***@db/h"},
        {"POSTGRESQL://me:p@ss/w?rd@db/h", "POSTGRESQL://me:***@db/h"},
        {"postgresql://me:s3cret", "postgresql://me:***"},
        {"postgresql:/me:s3cret@db/h", "postgresql:/me:***@db/h"},
        {"postgresql://me@db/h?sslmode=require&password=s3cret", "postgresql://me@db/h?sslmode=require&password=***"},
        {"postgresql://me@db/h?password=s3cret&sslmode=require", "postgresql://me@db/h?password=***&sslmode=require"},
        {"postgresql://me@db/h?Password=a&password=b#c", "postgresql://me@db/h?Password=***&password=***#c"},
        {"postgresql://me@db:5432/h", "postgresql://me@db:5432/h"},
        {"/home/u/user:secret@history.sqlite", "/home/u/user:secret@history.sqlite"}, // a file, as it is named
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskedLocation(c.location), c.shown) << c.location;
}

TEST(HistoryAddress, AnyNamedSchemeIsAnAddressNeverAFile) {
    struct Case {
        std::string location;
        bool address;
    } cases[] = {
        {"postgresql://me@db/h", true},     {"POSTGRESQL://me@db/h", true},
        {"Postgres://me@db/h", true},       {"mysql://me@db/h", true},
        {" postgresql://me@db/h", true},    {"postgresql:/me@db/h", true},
        {"/home/u/h.sqlite", false},        {"history.sqlite", false},
        {"postgres-history.sqlite", false}, {"./a://b", false},
        {"/home/u/user:s@h.sqlite", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAddressLocation(c.location), c.address) << c.location;
        // Both questions must get the same answer for each row, the mysql one included: it is sent
        // to the PostgreSQL reading, which refuses it as malformed.
        EXPECT_EQ(IsPostgresLocation(c.location), c.address) << c.location;
    }
}

} // namespace
} // namespace veltrane
