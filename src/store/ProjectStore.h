#pragma once

// The projects in the history store, beside their runs: each project's definition, the alerts
// its runs raised, and the outbox that holds each alert once per channel until it is sent.
// A project's row carries when it is next due and who has claimed its run until when, and an
// outbox row likewise, so that monitors sharing one PostgreSQL can take them in turn.

#include "core/Alert.h"
#include "core/Project.h"
#include "store/HistoryStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Alerts of one run waiting for one channel.
struct UnsentBatch {
    AlertChannelKind channel = AlertChannelKind::Mail;
    AlertBatch batch;
    std::vector<long long> alertIds; // in batch.alerts' order
};

// How long a run holds the outbox rows it is sending: well beyond the time every channel's
// client may take for the batches of one project.
inline constexpr int kOutboxLeaseSeconds = 900;

// An alert as the store keeps it, with the runs it compares and when it was raised.
struct StoredAlert {
    long long id = 0;
    long long run = 0;
    long long previousRun = 0; // 0: none
    Alert alert;
    std::string raised; // ISO 8601 UTC
};

// A history opened to read its projects and what the newest schema adds to them: a store of an
// earlier release is upgraded in place first, as its next run would upgrade it (every row kept),
// so that its projects are found. One that cannot be written is opened as it is.
std::unique_ptr<HistoryStore> OpenHistoryOfProjects(const std::string& location);

class ProjectStore final {
public:
    // history: a store of the current schema, opened for writing (or for reading only to read).
    explicit ProjectStore(HistoryStore& history);

    // Throws HistoryError when a project of that name exists.
    void Add(const Project& project);
    // The project of that name replaced; false when there is none. Alerts waiting for a
    // channel the project no longer has are dropped from the outbox.
    bool Update(const Project& project);
    std::optional<Project> Find(const std::string& name) const;
    // By name.
    std::vector<Project> All() const;
    // The project, its alerts and its outbox; its runs stay in the history. False when none.
    bool Remove(const std::string& name);

    // The project's newest run of the group (link checks, keyword runs, or without a group any
    // run, rank runs too), and its newest complete run of the kind before run `before`.
    std::optional<RunRecord> NewestRun(const std::string& project, std::optional<bool> links) const;
    std::optional<RunRecord> PreviousCompleteRun(const std::string& project, RunKind kind, long long before) const;

    // Keeps the batch's alerts, each waiting in the outbox for every one of channels.
    void AddAlerts(const AlertBatch& batch, const std::vector<AlertChannelKind>& channels);
    // What waits for the project's channels, one batch per channel and run, oldest first.
    std::vector<UnsentBatch> Unsent(const std::string& project) const;
    // The same, of the rows no live lease holds, each leased to claimer for leaseSeconds, so that
    // two runs of the project at once (monitors on two machines) never send an alert twice.
    // MarkSent and MarkFailed end the lease; a sender that dies lets it lapse.
    std::vector<UnsentBatch> ClaimUnsent(const std::string& project, const std::string& claimer, int leaseSeconds);
    // A batch delivered (never sent again), or not (it waits, with the reason kept).
    void MarkSent(const UnsentBatch& batch);
    void MarkFailed(const UnsentBatch& batch, const std::string& error);
    // How many alerts the project's runs have raised, and how many wait to be sent.
    long long AlertCount(const std::string& project) const;
    long long UnsentCount(const std::string& project) const;
    // The project's alerts, newest first, at most limit of them.
    std::vector<StoredAlert> Alerts(const std::string& project, int limit = 1000) const;
    // When the project is next due, as its row keeps it (ISO 8601 UTC); empty when not set.
    std::string NextDue(const std::string& project) const;

    // The first day ("2026-12-01", local time) of the last period whose report the project
    // has mailed, or settled as having none to send; empty when none yet.
    std::string LastReportPeriod(const std::string& project) const;
    void SetLastReportPeriod(const std::string& project, const std::string& periodStart);

private:
    std::vector<UnsentBatch> UnsentOf(const std::string& project, const std::string& claimer) const;

    HistoryStore& history_;
};

// The project's definition as the store keeps it (a JSON object), and back; nothing for a
// text that is no definition.
std::string ProjectDefinitionJson(const Project& project);
std::optional<Project> ProjectFromDefinition(const std::string& name, const std::string& site, const std::string& json);

} // namespace veltrane
