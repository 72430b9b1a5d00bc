#pragma once

// The checks Settings makes before it saves anything: each gives nothing when the value may be
// saved, else the message the dialog shows (and keeps the dialog open).

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// A service's base address must be an http or https address with a host; url loses a final
// "/" when it passes. serviceTitle names the service in the message ("Open PageRank").
std::optional<std::string> BaseAddressProblem(std::string_view serviceTitle, std::string& url);

// A PostgreSQL history address is one the history can open, and holds no password (in the
// user part or as a query item): it comes from PGPASSWORD or ~/.pgpass. Files, and an empty
// location (the default file), always pass.
std::optional<std::string> HistoryLocationProblem(const std::string& location);

} // namespace veltrane
