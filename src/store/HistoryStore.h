#pragma once

// The run history: every keyword, deep link and backlink run with its typed rows, in an
// SQLite file (write-ahead log, so a window and a command write at once) or, for a team, a
// PostgreSQL database. One object is one connection, used from one thread.

#include "core/CheckedLink.h"
#include "core/KeywordResult.h"
#include "core/RankSerp.h"
#include "core/RunChanges.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct HistoryConnection;

// Every message names the store and says what became of the run.
class HistoryError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RunKind { Keywords, DeepLink, Backlinks, Rank };
// Running: not yet ended; a run whose process died is found and marked Interrupted.
// Incomplete: the run went to its end, but a data source failed for some of its rows, so it is
// no baseline for the runs after it.
enum class RunState { Running, Complete, Interrupted, Failed, Incomplete };

std::string_view RunKindName(RunKind kind); // "keywords", "deeplink", "backlinks", "rank"
std::optional<RunKind> RunKindFromName(std::string_view name);
std::string_view RunStateName(RunState state);
bool IsLinkRun(RunKind kind);

struct RunRecord {
    long long id = 0;
    RunKind kind = RunKind::Backlinks;
    std::string started;  // ISO 8601 UTC, "2026-12-07T09:30:00Z"
    std::string finished; // empty while running
    // A link check: the analysed site's host in lower case without "www."; keywords: the
    // phrases, one per line.
    std::string target;
    std::string sources; // the data sources, "search=page authority=toolbar"
    std::string options; // "details same-domain"
    bool details = false;
    RunState state = RunState::Running;
    long long rows = 0;
    std::string project; // the project the run was made for; empty for a run of its own
};

struct RunFilter {
    std::optional<bool> links; // true: link checks only; false: keyword runs only (rank runs by their kind)
    std::string site;          // a link check's target (as SiteTarget gives it)
    std::string project;       // the runs of that project
};

// A run as the run lists show it: id, kind, started, finished, target, rows, state.
std::vector<std::string> RunListTitles();
std::vector<std::string> RunListCells(const RunRecord& run);

// Where the history lives: dbOption (--db) when given, else VELTRANE_DB, else the location
// saved in Settings, else the default file. The commands and the windows read it alike.
std::string HistoryLocation(const std::string& dbOption);
// The same over a saved location given here (empty: none saved).
std::string HistoryLocation(const std::string& dbOption, const std::string& saved);
// $XDG_DATA_HOME/veltrane/history.sqlite (~/.local/share when unset).
std::string DefaultHistoryLocation();

// Whether the location is read as a PostgreSQL address rather than a file path: any
// "NAME://" address, the scheme in any case (IsAddressLocation), so that one of another
// scheme is refused as an address rather than made into folders.
bool IsPostgresLocation(const std::string& location);

// Whether the opener writes runs. A store of an earlier schema is brought up to date by the
// first opener that writes (a file is copied to NAME.schema1.bak first); one that only reads
// reads it as it is.
enum class HistoryAccess { Write, Read };

// The most days prune --older-than takes: ten thousand years, far before any run, and far
// from the count whose seconds no longer fit in 64 bits (106751991167301 days).
inline constexpr long long kMaxPruneDays = 3'650'000;

// A stored row's URL and status (none for a row never checked); the URL lasts for the call only.
using LinkRowStatusSink = std::function<void(std::string_view url, std::optional<LinkStatus> status)>;

class HistoryStore final {
public:
    // location: a file path or postgresql://USER@HOST[:PORT]/DBNAME. Creates the store when
    // it does not exist; throws HistoryError when it is not a history, is damaged, is newer
    // than this program, or cannot be reached. Runs left "running" by a process of this
    // machine that is gone are marked interrupted.
    explicit HistoryStore(const std::string& location, HistoryAccess access = HistoryAccess::Write);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::string& Location() const;

    // A new run, Running, started now. Returns its id.
    long long BeginRun(RunKind kind, const std::string& target, const std::string& sources,
                       const std::string& options, bool details, const std::string& project = {});
    // Rows continue the run's list; each call is one transaction.
    void AddLinkRows(long long run, const std::vector<CheckedLink>& rows);
    void AddPhrases(long long run, const std::vector<PhraseResults>& phrases);
    // A rank run's phrases and markets in one transaction; rows: the rows its command wrote.
    void AddRankSerps(long long run, const std::vector<RankSerp>& serps, long long rows);
    void FinishRun(long long run, RunState state);

    // Newest first.
    std::vector<RunRecord> Runs(const RunFilter& filter = {});
    std::optional<RunRecord> Run(long long id);
    std::vector<CheckedLink> LinkRows(long long run);
    // Only each row's URL and status, handed to row one at a time: what pairing runs and
    // counting their referring domains need, at a fraction of the reading and no row kept.
    void ForEachLinkRowStatus(long long run, const LinkRowStatusSink& row);
    std::vector<PhraseResults> Phrases(long long run);
    // A rank run's phrases and markets in the order it asked them (none in a store before them).
    std::vector<RankSerp> RankSerps(long long run);
    // The phrase in the market as the complete rank runs before run found it, newest first.
    std::vector<StoredRankSerp> EarlierRankSerps(const std::string& phrase, const RankMarket& market, long long before);
    // The newest complete run of the same kind group (link checks, or keywords) and target
    // before run; for keywords, the newest complete keyword run before it that holds phrase.
    // anyState: the newest such link run whatever its state (whether there was one at all).
    std::optional<RunRecord> PreviousLinkRun(const RunRecord& run, bool anyState = false);
    std::optional<RunRecord> PreviousRunWithPhrase(long long before, const std::string& phrase);

    // Removes all but the newest keep runs, or the runs started more than days ago, and
    // gives the space back. Returns how many runs went.
    long long PruneKeep(long long keep);
    // days from 0 to kMaxPruneDays; any other count throws HistoryError and removes nothing.
    long long PruneOlderThan(long long days);
    // The ids those would remove, newest first, removing nothing.
    std::vector<long long> RunsBeyondNewest(long long keep);
    std::vector<long long> RunsOlderThan(long long days);
    // Removes the runs with their rows and gives the space back; returns how many there were.
    long long RemoveRuns(const std::vector<long long>& ids);

    // The schema this program writes, and the one this store holds (an earlier one only when
    // it was opened for reading).
    static int SchemaVersion();
    int SchemaOnDisk() const;

    // The connection, for the projects' tables beside the runs (ProjectStore); throws
    // HistoryError for a store of an earlier schema opened for reading.
    const HistoryConnection& Connection() const;

private:
    void RequireCurrentSchema() const;

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veltrane
