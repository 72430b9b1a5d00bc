#include "app/CommandLine.h"

#include <cctype>
#include <string_view>

namespace veltrane {

bool IsValidHostOption(const std::string& value) {
    if (value.empty()) return false;
    const auto colon = value.rfind(':');
    const std::string host = value.substr(0, colon);
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    if (colon == std::string::npos) return true;
    const std::string port = value.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (!std::isdigit(c)) return false;
    const long n = std::stol(port);
    return n >= 1 && n <= 65535;
}

bool IsCommandName(const std::string& word) {
    return word == "keywords" || word == "deeplink" || word == "backlinks";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const ServiceHosts& defaults) {
    CommandLine result;
    result.hosts = defaults;
    struct HostOption {
        std::string_view name;
        std::string ServiceHosts::*field;
    };
    const HostOption options[] = {{"--search-host", &ServiceHosts::search},
                                  {"--link-index-host", &ServiceHosts::linkIndex},
                                  {"--pagerank-host", &ServiceHosts::pageRank}};
    std::size_t first = 1;
    if (args.size() > 1 && IsCommandName(args[1])) {
        result.command = args[1];
        first = 2;
    }
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" ends the options: what follows belongs to the command as it stands.
        if (!result.command.empty() && arg == "--") {
            result.commandArgs.insert(result.commandArgs.end(), args.begin() + static_cast<long>(i), args.end());
            break;
        }
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--version") {
            result.version = true;
            continue;
        }
        bool matched = false;
        for (const auto& option : options) {
            std::string value;
            if (arg == option.name) {
                if (i + 1 >= args.size()) {
                    result.error = std::string(option.name) + " needs a value (host or host:port)";
                    return result;
                }
                value = args[++i];
            } else if (arg.rfind(std::string(option.name) + "=", 0) == 0) {
                value = arg.substr(option.name.size() + 1);
            } else {
                continue;
            }
            matched = true;
            if (!IsValidHostOption(value)) {
                result.error = "not a host or host:port for " + std::string(option.name) + ": " + value;
                return result;
            }
            result.hosts.*option.field = value;
            break;
        }
        if (matched) continue;
        if (!result.command.empty()) {
            result.commandArgs.push_back(arg);
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            result.error = "unknown option: " + arg;
            return result;
        }
        result.passThrough.push_back(arg);
    }
    return result;
}

std::string UsageText() {
    return "Usage: veltrane [--search-host HOST[:PORT]] [--link-index-host HOST[:PORT]] "
           "[--pagerank-host HOST[:PORT]]\n"
           "       veltrane keywords [PHRASES_FILE|-] [options]\n"
           "       veltrane deeplink SITE_URL [options]\n"
           "       veltrane backlinks EXPORT_FILE [--site SITE_URL] [options]\n"
           "       veltrane --help | --version\n\n"
           "Keyword ranking and deep link analysis. The three options name the web search, link index\n"
           "and PageRank services (default: the historical public hosts); ./run points them at\n"
           "veltrane-standin on loopback.\n\n"
           "Without a command the windows open. The commands run headless and write the window's\n"
           "table; 'veltrane COMMAND --help' lists their options.\n";
}

} // namespace veltrane
