#pragma once

// A team history's address, postgresql://USER@HOST[:PORT]/DBNAME[?sslmode=MODE], read in one
// place, and the one masking of passwords in any location a message shows. A password never
// belongs in the address: it would stand in command lines, settings and messages; libpq takes
// it from PGPASSWORD or ~/.pgpass.

#include <string>
#include <string_view>

namespace veltrane {

struct PostgresAddress {
    std::string user; // percent-decoded; empty: libpq's default (the login name)
    std::string host; // lower case; an IPv6 literal without its brackets
    std::string database;
    int port = 5432;
    std::string sslmode; // disable, allow, prefer, require, verify-ca or verify-full; empty: PGSSLMODE or libpq's
};

enum class AddressProblem { None, Malformed, Password, NoDatabase, QueryItem };

struct PostgresAddressReading {
    PostgresAddress address; // meaningful when problem is None
    AddressProblem problem = AddressProblem::None;
    std::string reason;  // what is wrong, without the location: "the address names no database ..."
    std::string message; // the refusal as the history gives it, naming the location masked
};

// Whether the location is a server address ("NAME://...", the scheme in any case) rather than a
// file path. Every such address is read as a PostgreSQL one, so that one of another scheme or
// a misspelt one is refused as an address and never becomes a folder named after its password.
bool IsAddressLocation(std::string_view location);

// Reads the address. Refused: a scheme other than postgresql or postgres (any case), a
// password in the user part or as a query item, a blank or control byte, a bad percent
// escape, a port outside 1 to 65535, no database, and any query item but sslmode with one of
// libpq's values.
PostgresAddressReading ReadPostgresAddress(std::string_view location);

// The same, throwing HistoryError with the reading's message.
PostgresAddress ParsePostgresAddress(const std::string& location);

// The location with any password, in the user part or a query item, as "***"; a file path
// as it is. Works on malformed addresses too: where the end of the user part is in doubt,
// it hides more than the password, never less.
std::string MaskedLocation(std::string_view location);

} // namespace veltrane
