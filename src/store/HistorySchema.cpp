#include "store/HistorySchema.h"

#include <charconv>

namespace veltrane {

namespace {

enum class ColumnType { Key, RunRef, Int, BigInt, Text };

struct Column {
    std::string_view name;
    ColumnType type;
    bool notNull = false;
    std::string_view defaultValue = {};
};

struct Table {
    std::string_view name;
    std::vector<Column> columns;
    std::string_view primaryKey; // empty when the Key column is the key
};

constexpr bool kNotNull = true;

// Counts and averages are BIGINT; a *_text column holds the shown text only where it is not
// the plain form of the number beside it (grouped digits, or the decimal PageRank), so the
// usual row stores numbers alone.
const std::vector<Table>& Tables() {
    static const std::vector<Table> tables = {
        {"history_codes",
         {{"domain", ColumnType::Text, kNotNull}, {"code", ColumnType::Int, kNotNull}, {"name", ColumnType::Text, kNotNull}},
         "domain, code"},
        {"history_runs",
         {{"id", ColumnType::Key},
          {"kind", ColumnType::Int, kNotNull},
          {"started", ColumnType::Text, kNotNull},
          {"finished", ColumnType::Text},
          {"target", ColumnType::Text, kNotNull},
          {"sources", ColumnType::Text, kNotNull},
          {"options", ColumnType::Text, kNotNull},
          {"details", ColumnType::Int, kNotNull},
          {"state", ColumnType::Int, kNotNull},
          {"row_count", ColumnType::BigInt, kNotNull, "0"},
          {"host", ColumnType::Text},
          {"pid", ColumnType::Int},
          {"project", ColumnType::Text}},
         ""},
        {"history_links",
         {{"run", ColumnType::RunRef, kNotNull},
          {"seq", ColumnType::Int, kNotNull},
          {"url", ColumnType::Text, kNotNull},
          {"status", ColumnType::Int},
          {"link_text", ColumnType::Text},
          {"page_rank", ColumnType::Int},
          {"http_status", ColumnType::Int},
          {"final_url", ColumnType::Text},
          {"rel", ColumnType::Int},
          {"robots", ColumnType::Int},
          {"link_type", ColumnType::Int},
          {"anchor_text", ColumnType::Text}},
         "run, seq"},
        {"history_phrases",
         {{"run", ColumnType::RunRef, kNotNull},
          {"seq", ColumnType::Int, kNotNull},
          {"phrase", ColumnType::Text, kNotNull},
          {"statistics", ColumnType::Text, kNotNull},
          {"results_total", ColumnType::BigInt},
          {"avg_backlinks", ColumnType::BigInt},
          {"avg_site_links", ColumnType::BigInt},
          {"avg_page_rank", ColumnType::BigInt}},
         "run, seq"},
        {"history_results",
         {{"run", ColumnType::RunRef, kNotNull},
          {"phrase_seq", ColumnType::Int, kNotNull},
          {"seq", ColumnType::Int, kNotNull},
          {"position", ColumnType::Int, kNotNull},
          {"title", ColumnType::Text, kNotNull},
          {"url", ColumnType::Text, kNotNull},
          {"backlinks", ColumnType::BigInt},
          {"backlinks_text", ColumnType::Text},
          {"site_links", ColumnType::BigInt},
          {"site_links_text", ColumnType::Text},
          {"page_rank", ColumnType::BigInt},
          {"page_rank_text", ColumnType::Text}},
         "run, phrase_seq, seq"},
    };
    return tables;
}

// What projects add: the projects, the alerts their runs raised and the outbox.
const std::vector<Table>& ProjectTables() {
    static const std::vector<Table> tables = {
        // A project's whole definition is one JSON text; what a monitor selects on (its
        // name, when it is next due, who has claimed its run until when) has columns.
        {"history_projects",
         {{"id", ColumnType::Key},
          {"name", ColumnType::Text, kNotNull},
          {"site", ColumnType::Text, kNotNull},
          {"schedule", ColumnType::Text, kNotNull, "''"},
          {"definition", ColumnType::Text, kNotNull},
          {"created", ColumnType::Text, kNotNull},
          {"changed", ColumnType::Text, kNotNull},
          {"next_due", ColumnType::Text},
          {"claimed_by", ColumnType::Text},
          {"claimed_until", ColumnType::Text}},
         ""},
        // An alert as its run raised it; it keeps its texts when the runs are pruned.
        {"history_alerts",
         {{"id", ColumnType::Key},
          {"project", ColumnType::Text, kNotNull},
          {"run", ColumnType::RunRef, kNotNull},
          {"previous_run", ColumnType::RunRef},
          {"rule", ColumnType::Int, kNotNull},
          {"subject", ColumnType::Text, kNotNull},
          {"old_value", ColumnType::Text, kNotNull},
          {"new_value", ColumnType::Text, kNotNull},
          {"raised", ColumnType::Text, kNotNull}},
         ""},
        // The outbox: one row per alert and channel, sent once it is delivered; a claim lets
        // one sender at a time take a row.
        {"history_outbox",
         {{"alert", ColumnType::RunRef, kNotNull},
          {"channel", ColumnType::Int, kNotNull},
          {"sent", ColumnType::Text},
          {"attempts", ColumnType::Int, kNotNull, "0"},
          {"last_error", ColumnType::Text},
          {"claimed_by", ColumnType::Text},
          {"claimed_until", ColumnType::Text}},
         "alert, channel"},
        // The last period whose report a project mailed (its first day, local time), so that
        // each period's report goes out once however many runs follow its end.
        {"history_report_mail",
         {{"project", ColumnType::Text, kNotNull},
          {"period_start", ColumnType::Text, kNotNull},
          {"sent", ColumnType::Text, kNotNull}},
         "project"},
    };
    return tables;
}

// What rank runs add: each phrase and market a run asked, every organic result it counted
// there, and the features present with the addresses holding them (one a line).
const std::vector<Table>& RankTables() {
    static const std::vector<Table> tables = {
        {"history_rank_slots",
         {{"run", ColumnType::RunRef, kNotNull},
          {"seq", ColumnType::Int, kNotNull},
          {"phrase", ColumnType::Text, kNotNull},
          {"market", ColumnType::Text, kNotNull},
          {"country", ColumnType::Text, kNotNull},
          {"language", ColumnType::Text, kNotNull},
          {"device", ColumnType::Text, kNotNull},
          {"location", ColumnType::Text}},
         "run, seq"},
        {"history_rank_results",
         {{"run", ColumnType::RunRef, kNotNull},
          {"slot", ColumnType::Int, kNotNull},
          {"position", ColumnType::Int, kNotNull},
          {"url", ColumnType::Text, kNotNull},
          {"title", ColumnType::Text, kNotNull},
          {"host", ColumnType::Text, kNotNull}},
         "run, slot, position"},
        {"history_rank_features",
         {{"run", ColumnType::RunRef, kNotNull},
          {"slot", ColumnType::Int, kNotNull},
          {"feature", ColumnType::Int, kNotNull},
          {"holders", ColumnType::Text, kNotNull}},
         "run, slot, feature"},
    };
    return tables;
}

std::string_view TypeName(ColumnType type, SqlDialect dialect) {
    const bool pg = dialect == SqlDialect::Postgres;
    switch (type) {
    case ColumnType::Key:
        return pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
    case ColumnType::RunRef:
    case ColumnType::BigInt:
        return pg ? "BIGINT" : "INTEGER";
    case ColumnType::Int:
        return "INTEGER";
    case ColumnType::Text:
        break;
    }
    return "TEXT";
}

std::string CreateStatement(const Table& table, SqlDialect dialect) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table.name) + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        if (i > 0) sql += ", ";
        sql += std::string(column.name) + " " + std::string(TypeName(column.type, dialect));
        if (column.notNull) sql += " NOT NULL";
        if (!column.defaultValue.empty()) sql += " DEFAULT " + std::string(column.defaultValue);
    }
    if (!table.primaryKey.empty()) sql += ", PRIMARY KEY (" + std::string(table.primaryKey) + ")";
    sql += ")";
    // Rows keyed by their run and place need no second b-tree of their own in SQLite.
    if (dialect == SqlDialect::Sqlite && !table.primaryKey.empty()) sql += " WITHOUT ROWID";
    return sql;
}

std::string SqlText(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

constexpr std::array<std::pair<RunKind, int>, 4> kRunKinds = {
    {{RunKind::Keywords, 1}, {RunKind::DeepLink, 2}, {RunKind::Backlinks, 3}, {RunKind::Rank, 4}}};
// Incomplete came after the first stores were written: a store of this schema without its code
// row gains it from the first opener that writes (AddMissingCodes).
constexpr std::array<std::pair<RunState, int>, 5> kRunStates = {{{RunState::Running, 1},
                                                                 {RunState::Complete, 2},
                                                                 {RunState::Interrupted, 3},
                                                                 {RunState::Failed, 4},
                                                                 {RunState::Incomplete, 5}}};
constexpr std::array<std::pair<LinkStatus, int>, 4> kLinkStatuses = {
    {{LinkStatus::OK, 1}, {LinkStatus::Duplicate, 2}, {LinkStatus::LinkNotFound, 3}, {LinkStatus::DownloadError, 4}}};
constexpr std::array<std::pair<LinkType, int>, 2> kLinkTypes = {{{LinkType::Text, 1}, {LinkType::Image, 2}}};

template <typename Enum, std::size_t N>
int CodeOf(const std::array<std::pair<Enum, int>, N>& table, Enum value) {
    for (const auto& [v, code] : table)
        if (v == value) return code;
    return 0;
}

template <typename Enum, std::size_t N>
std::optional<Enum> ValueOfCode(const std::array<std::pair<Enum, int>, N>& table, long long code) {
    for (const auto& [v, c] : table)
        if (c == code) return v;
    return std::nullopt;
}

// Indexes of the current schema, each made once.
constexpr std::array<std::string_view, 5> kIndexes = {
    // A rank run's best and previous look up the phrase in the runs before it.
    "CREATE INDEX IF NOT EXISTS history_rank_slots_phrase ON history_rank_slots (phrase, market, run)",
    "CREATE UNIQUE INDEX IF NOT EXISTS history_projects_name ON history_projects (name)",
    "CREATE INDEX IF NOT EXISTS history_runs_project ON history_runs (project, id)",
    "CREATE INDEX IF NOT EXISTS history_alerts_project ON history_alerts (project, id)",
    "CREATE INDEX IF NOT EXISTS history_outbox_unsent ON history_outbox (sent, alert)"};

constexpr std::array<std::pair<AlertChannelKind, int>, 2> kChannels = {
    {{AlertChannelKind::Mail, 1}, {AlertChannelKind::Webhook, 2}}};

} // namespace

// Rules are numbered from 1 in the order of kAlertRules, which only ever grows at its end.
int AlertRuleCode(AlertRule rule) {
    return static_cast<int>(rule) + 1;
}
std::optional<AlertRule> AlertRuleOfCode(long long code) {
    if (code < 1 || code > static_cast<long long>(std::size(kAlertRules))) return std::nullopt;
    return kAlertRules[code - 1];
}
int AlertChannelCode(AlertChannelKind kind) {
    return CodeOf(kChannels, kind);
}
std::optional<AlertChannelKind> AlertChannelOfCode(long long code) {
    return ValueOfCode(kChannels, code);
}
// Features are numbered from 1 in the order of kSerpFeatures, which only ever grows at its end.
int SerpFeatureCode(SerpFeature feature) {
    return static_cast<int>(feature) + 1;
}
std::optional<SerpFeature> SerpFeatureOfCode(long long code) {
    if (code < 1 || code > static_cast<long long>(kSerpFeatures.size())) return std::nullopt;
    return kSerpFeatures[code - 1];
}

const std::vector<CodeRow>& HistoryCodes() {
    static const std::vector<CodeRow> codes = [] {
        std::vector<CodeRow> rows;
        for (const auto& [kind, code] : kRunKinds)
            rows.push_back({"run_kind", code, RunKindName(kind)});
        for (const auto& [state, code] : kRunStates)
            rows.push_back({"run_state", code, RunStateName(state)});
        for (const auto& [status, code] : kLinkStatuses)
            rows.push_back({"link_status", code, LinkStatusText(status)});
        for (const auto& [type, code] : kLinkTypes)
            rows.push_back({"link_type", code, LinkTypeText(type)});
        for (std::size_t i = 0; i < kRelTokens.size(); ++i)
            rows.push_back({"rel_bit", 1 << i, kRelTokens[i]});
        for (std::size_t i = 0; i < kRobotsTokens.size(); ++i)
            rows.push_back({"robots_bit", 1 << i, kRobotsTokens[i]});
        for (AlertRule rule : kAlertRules)
            rows.push_back({"alert_rule", AlertRuleCode(rule), AlertRuleName(rule)});
        for (const auto& [kind, code] : kChannels)
            rows.push_back({"alert_channel", code, AlertChannelName(kind)});
        for (SerpFeature feature : kSerpFeatures)
            rows.push_back({"serp_feature", SerpFeatureCode(feature), FeatureName(feature)});
        return rows;
    }();
    return codes;
}

std::vector<std::string> CreateSchemaStatements(SqlDialect dialect) {
    std::vector<std::string> statements;
    for (const Table& table : Tables())
        statements.push_back(CreateStatement(table, dialect));
    for (const Table& table : ProjectTables())
        statements.push_back(CreateStatement(table, dialect));
    for (const Table& table : RankTables())
        statements.push_back(CreateStatement(table, dialect));
    for (std::string_view index : kIndexes)
        statements.emplace_back(index);
    for (const CodeRow& row : HistoryCodes())
        statements.push_back("INSERT INTO history_codes (domain, code, name) VALUES (" + SqlText(row.domain) + ", " +
                             std::to_string(row.code) + ", " + SqlText(row.name) + ") ON CONFLICT DO NOTHING");
    return statements;
}

int RunKindCode(RunKind kind) {
    return CodeOf(kRunKinds, kind);
}
std::optional<RunKind> RunKindOfCode(long long code) {
    return ValueOfCode(kRunKinds, code);
}
int RunStateCode(RunState state) {
    return CodeOf(kRunStates, state);
}
std::optional<RunState> RunStateOfCode(long long code) {
    return ValueOfCode(kRunStates, code);
}
int LinkStatusCode(LinkStatus status) {
    return CodeOf(kLinkStatuses, status);
}
std::optional<LinkStatus> LinkStatusOfCode(long long code) {
    return ValueOfCode(kLinkStatuses, code);
}
int LinkTypeCode(LinkType type) {
    return CodeOf(kLinkTypes, type);
}
std::optional<LinkType> LinkTypeOfCode(long long code) {
    return ValueOfCode(kLinkTypes, code);
}

int TokenMask(const std::vector<std::string>& tokens, std::span<const std::string_view> known) {
    int mask = 0;
    for (const std::string& token : tokens)
        for (std::size_t i = 0; i < known.size(); ++i)
            if (known[i] == token) mask |= 1 << i;
    return mask;
}

std::vector<std::string> TokensOfMask(long long mask, std::span<const std::string_view> known) {
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < known.size(); ++i)
        if (mask & (1LL << i)) tokens.emplace_back(known[i]);
    return tokens;
}

std::optional<int> ParseSchemaNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

} // namespace veltrane
