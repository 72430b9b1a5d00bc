#pragma once

// The history's tables, written once for both dialects, and the fixed codes its integer
// columns hold. The codes are part of the file format: they are written into the store's
// history_codes table and never follow the order of a C++ enum.

#include "core/Alert.h"
#include "core/CheckedLink.h"
#include "core/Project.h"
#include "core/RankResult.h"
#include "store/HistoryStore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

inline constexpr int kHistorySchema = 5;

enum class SqlDialect { Sqlite, Postgres };

// CREATE TABLE statements of every table of the current schema, and the rows of history_codes.
std::vector<std::string> CreateSchemaStatements(SqlDialect dialect);

struct CodeRow {
    std::string_view domain;
    int code;
    std::string_view name;
};
const std::vector<CodeRow>& HistoryCodes();

int RunKindCode(RunKind kind);
std::optional<RunKind> RunKindOfCode(long long code);
int RunStateCode(RunState state);
std::optional<RunState> RunStateOfCode(long long code);
int LinkStatusCode(LinkStatus status);
std::optional<LinkStatus> LinkStatusOfCode(long long code);
int LinkTypeCode(LinkType type);
std::optional<LinkType> LinkTypeOfCode(long long code);
int AlertRuleCode(AlertRule rule);
std::optional<AlertRule> AlertRuleOfCode(long long code);
int AlertChannelCode(AlertChannelKind kind);
std::optional<AlertChannelKind> AlertChannelOfCode(long long code);
int SerpFeatureCode(SerpFeature feature);
std::optional<SerpFeature> SerpFeatureOfCode(long long code);

// rel and robots as bit sets over kRelTokens and kRobotsTokens (bit i for token i); tokens
// outside the list are not kept, as the details never hold them.
int TokenMask(const std::vector<std::string>& tokens, std::span<const std::string_view> known);
std::vector<std::string> TokensOfMask(long long mask, std::span<const std::string_view> known);

// The schema number as history_meta holds it: a known version, or nothing for a text that
// is no plain decimal number in range (a damaged store).
std::optional<int> ParseSchemaNumber(std::string_view text);

} // namespace veltrane
