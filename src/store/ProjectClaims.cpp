/*
 * Decides which projects are due by setting their complete runs against the schedule's last time,
 * and keeps the leases that share them out in the claim columns of history_projects. A monitor
 * asks Due for names and then calls Claim, which looks again inside a transaction before writing
 * the lease. Renew and Release act on a row that still names this claimer, so a monitor whose
 * project was taken over cannot disturb the new holder. Lease ends are compared as text in SQL, so
 * both sides have to come from TimeText.
 */
#include "store/ProjectClaims.h"

#include "core/ScheduleTimes.h"
#include "store/HistoryConnection.h"
#include "store/HistoryRows.h"

#include <unistd.h>

#include <random>

namespace veltrane {

namespace {

QString TimeText(std::time_t time) {
    return Q(IsoUtc(time));
}

// Whether the project has a complete run of the group started at or after since.
bool CompleteRunSince(HistoryStore& history, const std::string& project, bool links, std::time_t since) {
    // An incomplete run is passed over and the search goes on: with since at 06:00, an incomplete
    // run of 07:00 and a complete one of 06:05 give true, but a complete one of 05:50 gives false.
    // A start time that cannot be read ends the search as if the run were too old.
    for (const RunRecord& run : history.Runs({links, {}, project})) {
        const std::optional<std::time_t> started = TimeOfIsoUtc(run.started);
        if (!started || *started < since) return false; // newest first: the rest are older
        if (run.state == RunState::Complete) return true;
    }
    return false;
}

} // namespace

std::string ClaimerName() {
    // The size passed is one short of the zeroed buffer, so a host name that is cut off still ends
    // in a null byte.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // Drawn once per process, so repeated calls give the same name, while a later process that
    // happens to get the same pid does not pass for this one.
    static const unsigned nonce = std::random_device{}();
    return std::string(host) + ":" + std::to_string(::getpid()) + ":" + std::to_string(nonce);
}

bool ProjectIsDue(const Project& project, HistoryStore& history, std::time_t now) {
    const std::optional<std::time_t> last = LastScheduleTime(project.schedule, now);
    if (!last) return false;
    const bool links = !project.linkList.empty() || project.linksFromIndex;
    const bool phrases = !project.phrases.empty();
    if (!links && !phrases) return false; // nothing to run
    // One missing group is enough: a project whose link run is complete but whose phrase run is
    // not stays due.
    return (links && !CompleteRunSince(history, project.name, true, *last)) ||
           (phrases && !CompleteRunSince(history, project.name, false, *last));
}

ProjectClaims::ProjectClaims(HistoryStore& history, std::string claimer)
    : history_(history), claimer_(std::move(claimer)) {
    // Called for its check alone: a store that Connection refuses fails here and not at the first
    // claim.
    history_.Connection();
}

std::vector<std::string> ProjectClaims::Due(std::time_t now) const {
    std::vector<std::string> due;
    // All throws on a definition it cannot read, so one such project stops the whole list; Claim
    // merely declines it.
    for (const Project& project : ProjectStore(history_).All())
        if (ProjectIsDue(project, history_, now)) due.push_back(project.name);
    return due;
}

bool ProjectClaims::Claim(const std::string& name, int leaseSeconds, std::time_t now) {
    const HistoryConnection& db = history_.Connection();
    bool claimed = false;
    db.InTransaction([&] {
        // SKIP LOCKED: a row another monitor is claiming this moment is passed over, not waited for.
        QSqlQuery query =
            db.Run(QStringLiteral("SELECT name, site, definition FROM history_projects WHERE name = :name AND "
                                  "(claimed_until IS NULL OR claimed_until < :now)%1")
                       .arg(db.postgres ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString()),
                   {{":name", StoredValue(name)}, {":now", TimeText(now)}}, "claiming a project");
        if (!query.next()) return;
        const std::optional<Project> project =
            ProjectFromDefinition(name, TextOfValue(query.value(1)), TextOfValue(query.value(2)));
        query.finish();
        if (!project || !ProjectIsDue(*project, history_, now)) return;
        // With now at 12:00:00 and 300 seconds the lease ends at 12:05:00. It still holds at that
        // second, as Renew and Holder test with >=, and another monitor can take the row from
        // 12:05:01.
        db.Run(QStringLiteral("UPDATE history_projects SET claimed_by = :me, claimed_until = :until WHERE name = "
                              ":name"),
               {{":me", StoredValue(claimer_)}, {":until", TimeText(now + leaseSeconds)}, {":name", StoredValue(name)}},
               "claiming a project");
        claimed = true;
    });
    return claimed;
}

bool ProjectClaims::Renew(const std::string& name, int leaseSeconds, std::time_t now) {
    const HistoryConnection& db = history_.Connection();
    bool held = false;
    db.InTransaction([&] {
        // A lapsed lease is not revived, even if nobody else has taken the project: the caller
        // gets false and has to claim again.
        held = db.Scalar(QStringLiteral("SELECT count(*) FROM history_projects WHERE name = :name AND claimed_by = "
                                        ":me AND claimed_until >= :now"),
                         {{":name", StoredValue(name)}, {":me", StoredValue(claimer_)}, {":now", TimeText(now)}}) > 0;
        if (!held) return;
        db.Run(QStringLiteral("UPDATE history_projects SET claimed_until = :until WHERE name = :name AND claimed_by = "
                              ":me"),
               {{":until", TimeText(now + leaseSeconds)}, {":name", StoredValue(name)}, {":me", StoredValue(claimer_)}},
               "renewing a project's claim");
    });
    return held;
}

void ProjectClaims::Release(const std::string& name, std::optional<std::time_t> nextDue) {
    // Naming the claimer in the condition leaves the row alone, next_due included, when another
    // monitor has taken it over.
    history_.Connection().Run(
        QStringLiteral("UPDATE history_projects SET claimed_by = NULL, claimed_until = NULL, next_due = :next WHERE "
                       "name = :name AND claimed_by = :me"),
        {{":next", nextDue ? TimeText(*nextDue) : NullText()},
         {":name", StoredValue(name)},
         {":me", StoredValue(claimer_)}},
        "releasing a project's claim");
}

std::string ProjectClaims::Holder(const std::string& name, std::time_t now) const {
    const QVariant holder = history_.Connection().Value(
        QStringLiteral("SELECT claimed_by FROM history_projects WHERE name = :name AND claimed_until >= :now"),
        {{":name", StoredValue(name)}, {":now", TimeText(now)}});
    return holder.isValid() ? TextOfValue(holder) : std::string();
}

} // namespace veltrane
