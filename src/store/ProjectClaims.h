#pragma once

// Which projects are due, and the claims that let monitors on several machines share one
// history: a monitor takes a due project's row (SELECT ... FOR UPDATE SKIP LOCKED on
// PostgreSQL, SQLite's write lock on a file) and writes its name and a lease on it, renews
// the lease while the run goes on, and clears it at the end. A monitor that dies renews
// nothing: its lease lapses and the next pass finds the project due again.

#include "store/ProjectStore.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// This process on this machine, as a claim names it: "HOST:PID:NONCE".
std::string ClaimerName();

// Whether the project is due at now: it has a schedule, and for each of its link list and
// its phrases there is a complete run of the project started at or after the schedule's
// last time, or not.
bool ProjectIsDue(const Project& project, HistoryStore& history, std::time_t now);

class ProjectClaims final {
public:
    ProjectClaims(HistoryStore& history, std::string claimer);

    // The names of the projects due at now, claimed or not, by name.
    std::vector<std::string> Due(std::time_t now) const;
    // Takes the project for leaseSeconds when no live lease holds it and it is still due (a
    // monitor that held it may have run it since this one looked). False otherwise.
    bool Claim(const std::string& name, int leaseSeconds, std::time_t now);
    // Moves this claimer's lease on; false when it holds the project no longer.
    bool Renew(const std::string& name, int leaseSeconds, std::time_t now);
    // Clears this claimer's lease, and keeps when the project is next due (none: no schedule).
    void Release(const std::string& name, std::optional<std::time_t> nextDue);
    // Who holds the project's live lease at now; empty when none does.
    std::string Holder(const std::string& name, std::time_t now) const;

    const std::string& Claimer() const { return claimer_; }
    HistoryStore& History() const { return history_; }

private:
    HistoryStore& history_;
    std::string claimer_;
};

} // namespace veltrane
