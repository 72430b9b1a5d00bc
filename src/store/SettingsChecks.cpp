#include "store/SettingsChecks.h"

#include "core/ServiceSources.h"
#include "store/HistoryStore.h"

#include <QString>
#include <QUrl>

namespace veltrane {

std::optional<std::string> BaseAddressProblem(std::string_view serviceTitle, std::string& url) {
    if (NormaliseBaseUrl(url)) return std::nullopt;
    return "The " + std::string(serviceTitle) + " base address must be an http or https address with a host.";
}

std::optional<std::string> HistoryLocationProblem(const std::string& location) {
    if (!IsPostgresLocation(location) || QUrl(QString::fromStdString(location)).password().isEmpty())
        return std::nullopt;
    return "The history address must not hold a password: give it in PGPASSWORD or ~/.pgpass.";
}

} // namespace veltrane
