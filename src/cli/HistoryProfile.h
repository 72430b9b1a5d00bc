#pragma once

// veltrane history domains|velocity: a site's link profile from its stored runs.

#include "cli/CliOptions.h"
#include "store/HistoryStore.h"

#include <optional>
#include <string>

namespace veltrane {

struct ProfileRequest {
    std::optional<long long> run; // domains: the run; none for the latest complete run (of site)
    std::string site;
    std::string output = "-";
    OutputFormat format = OutputFormat::Csv;
    bool escapeFormulas = false;
};

// Both throw HistoryError with the message to print when there is nothing to show.
void WriteRunDomains(HistoryStore& store, const ProfileRequest& request);
void WriteLinkVelocity(HistoryStore& store, const ProfileRequest& request);

} // namespace veltrane
