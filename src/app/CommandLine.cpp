/*
 * Turns the argument list into one CommandLine value: hosts, sources, flags and either a headless
 * command with its own arguments or options for Qt. ParseCommandLine walks the list once and
 * offers each argument to the parsers in a fixed order; a parser that takes a separate value moves
 * the shared index past it. The first mistake ends the walk with a message in the error field, so
 * callers must look at that field before they use the rest. Saved defaults are copied in first and
 * overwritten option by option.
 */
#include "app/CommandLine.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace veltrane {

// Splits at the last colon: "localhost:8080" gives the host "localhost" and the port "8080". With
// "a:b:80" the host part is "a:b", which the character check rejects, so a second colon or a
// bracketed IPv6 address is not accepted.
bool IsValidHostOption(const std::string& value) {
    if (value.empty()) return false;
    const auto colon = value.rfind(':');
    const std::string host = value.substr(0, colon);
    if (host.empty()) return false;
    // The characters are read as unsigned because std::isalnum is undefined for negative values.
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    if (colon == std::string::npos) return true;
    const std::string port = value.substr(colon + 1);
    // At most five digits reach std::stol, so the conversion cannot overflow. "99999" gets through
    // here and is rejected by the range test below, as is "0".
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (!std::isdigit(c)) return false;
    const long n = std::stol(port);
    return n >= 1 && n <= 65535;
}

bool IsCommandName(const std::string& word) {
    return word == "keywords" || word == "deeplink" || word == "backlinks" || word == "ranks" ||
           word == "history";
}

bool IsValidBaseUrl(std::string& baseUrl) {
    return NormaliseBaseUrl(baseUrl);
}

// Works in three steps: find the option's name, fetch its value, then store the choice. A true
// result only says that the option was recognised, so the caller must also test error. A rejected
// value leaves sources unchanged.
bool ParseSourceOption(const std::vector<std::string>& args, std::size_t& index, ServiceSources& sources,
                       std::string& error) {
    static constexpr std::string_view kNames[] = {"--authority",        "--search",          "--links",
                                                  "--openpagerank-url", "--serpapi-url",     "--serper-url",
                                                  "--dataforseo-url",   "--moz-url",         "--commoncrawl-url",
                                                  "--commoncrawl-index-url"};
    const std::string& arg = args[index];
    std::string_view name;
    std::string value;
    bool haveValue = false;
    for (std::string_view candidate : kNames) {
        // A name counts only when it is the whole argument or is followed by "=". "--search=page"
        // therefore matches "--search", while "--search-host" does not and is left for the host
        // options.
        if (arg == candidate) {
            name = candidate;
        } else if (arg.size() > candidate.size() && arg.compare(0, candidate.size(), candidate) == 0 &&
                   arg[candidate.size()] == '=') {
            name = candidate;
            value = arg.substr(candidate.size() + 1);
            haveValue = true;
        }
        if (!name.empty()) break;
    }
    if (name.empty()) return false;
    if (!haveValue) {
        if (index + 1 >= args.size()) {
            error = std::string(name) + " needs a value";
            return true;
        }
        // The index moves onto the value, and the caller's loop then steps past it. With "--links
        // moz" at positions 3 and 4, index is 4 on return.
        value = args[++index];
    }
    if (name == "--authority") {
        if (const auto source = AuthoritySourceNamed(value))
            sources.authority = *source;
        else
            error = "--authority must be toolbar, openpagerank or commoncrawl, not: " + value;
        return true;
    }
    if (name == "--search") {
        if (const auto source = SearchSourceNamed(value))
            sources.search = *source;
        else
            error = "--search must be page, serpapi or serper, not: " + value;
        return true;
    }
    if (name == "--links") {
        if (const auto source = LinkSourceNamed(value))
            sources.links = *source;
        else
            error = "--links must be page, dataforseo or moz, not: " + value;
        return true;
    }
    // The check may rewrite the address, so it works on a copy and the message can still quote
    // what the user typed.
    std::string url = value;
    if (!IsValidBaseUrl(url)) {
        error = std::string(name) + " needs an http or https address with a host, not: " + value;
        return true;
    }
    // The last branch takes whichever name is left, here "--commoncrawl-index-url". A new address
    // option needs its own branch before it, or its value would land in that field.
    if (name == "--openpagerank-url")
        sources.openPageRankUrl = url;
    else if (name == "--serpapi-url")
        sources.serpApiUrl = url;
    else if (name == "--dataforseo-url")
        sources.dataForSeoUrl = url;
    else if (name == "--moz-url")
        sources.mozUrl = url;
    else if (name == "--serper-url")
        sources.serperUrl = url;
    else if (name == "--commoncrawl-url")
        sources.commonCrawlUrl = url;
    else
        sources.commonCrawlIndexUrl = url;
    return true;
}

// A command word counts only as the first argument after the program's name. With a command,
// arguments not recognised here are collected in order for the command's own parser; without one
// they are passed to Qt or refused.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const ServiceHosts& defaults,
                             const ServiceSources& sourceDefaults) {
    CommandLine result;
    result.hosts = defaults;
    result.sources = sourceDefaults;
    struct HostOption {
        std::string_view name;
        std::string ServiceHosts::*field;
    };
    // Pairs each option with the member it fills, so one loop serves them all and another host
    // needs only another row.
    const HostOption options[] = {{"--search-host", &ServiceHosts::search},
                                  {"--link-index-host", &ServiceHosts::linkIndex},
                                  {"--pagerank-host", &ServiceHosts::pageRank}};
    std::size_t first = 1;
    if (args.size() > 1 && IsCommandName(args[1])) {
        result.command = args[1];
        first = 2;
    } else if (args.size() > 1 && !args[1].empty() && args[1][0] != '-') {
        // The windows take no word of their own: a word here is a mistyped command.
        result.error = "unknown command: " + args[1] + " (the commands are keywords, deeplink and backlinks)";
        return result;
    }
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" ends the options: what follows belongs to the command as it stands.
        if (!result.command.empty() && arg == "--") {
            // The "--" itself is copied too, because the command's parser needs to see it to stop
            // reading options.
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
        // The commands read their own history options.
        if (result.command.empty() && (arg == "--db" || arg.starts_with("--db="))) {
            if (arg == "--db" && i + 1 >= args.size()) {
                result.error = "--db needs a value (a file or postgresql://USER@HOST[:PORT]/DBNAME)";
                return result;
            }
            // Both spellings end up here: "--db runs.sqlite" takes the next argument, and
            // "--db=runs.sqlite" drops its first five characters. "--db=" leaves an empty value,
            // which is refused.
            result.db = arg == "--db" ? args[++i] : arg.substr(5);
            if (result.db.empty()) {
                result.error = "--db needs a value (a file or postgresql://USER@HOST[:PORT]/DBNAME)";
                return result;
            }
            continue;
        }
        if (result.command.empty() && arg == "--no-history") {
            result.noHistory = true;
            continue;
        }
        // The error field is still empty at this point, since each earlier mistake has returned.
        // Text found in it after the call therefore comes from this option.
        if (ParseSourceOption(args, i, result.sources, result.error)) {
            if (!result.error.empty()) return result;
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
                // Goes on to the next host option, not to the next argument.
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
        // This comes before the unknown option test, so a command's own options, "--db" and
        // "--no-history" included, reach its parser unjudged.
        if (!result.command.empty()) {
            result.commandArgs.push_back(arg);
            continue;
        }
        // Qt's options are expected with a single dash, as in "-platform offscreen", and both
        // words pass through in order. Anything with two dashes that got this far is an error.
        if (arg.rfind("--", 0) == 0) {
            result.error = "unknown option: " + arg;
            return result;
        }
        result.passThrough.push_back(arg);
    }
    return result;
}

// The source options' text comes from SourceOptionsUsage, which the commands' usage text also
// includes, so both show the same list.
std::string UsageText() {
    return "Usage: veltrane [--search-host HOST[:PORT]] [--link-index-host HOST[:PORT]] "
           "[--pagerank-host HOST[:PORT]] [source options] [--db PATH|--no-history]\n"
           "       veltrane keywords [PHRASES_FILE|-] [options]\n"
           "       veltrane deeplink SITE_URL [options]\n"
           "       veltrane backlinks EXPORT_FILE [--site SITE_URL] [options]\n"
           "       veltrane ranks download|import|info|lookup ...\n"
           "       veltrane history list|show|changes|prune [options]\n"
           "       veltrane --help | --version\n\n"
           "Keyword ranking and deep link analysis. The three host options name the web search, link index\n"
           "and PageRank services (default: the historical public hosts); ./run points them at\n"
           "veltrane-standin on loopback.\n\nSource options (they override the saved settings for this run):\n" +
           SourceOptionsUsage() +
           "\nWithout a command the windows open; they record their runs in the history (--db PATH or\n"
           "postgresql://USER@HOST[:PORT]/DBNAME for this run, else VELTRANE_DB, the location saved in\n"
           "Settings, or $XDG_DATA_HOME/veltrane/history.sqlite), --no-history records nothing. The\n"
           "commands run headless and write the window's table; 'veltrane COMMAND --help' lists their\n"
           "options.\n\n"
           "Exit status: 0 done, 1 could not run, 2 usage error, 3 incomplete (a data source failed\n"
           "for some rows), 130 interrupted.\n";
}

int ReportUsageError(const std::string& error) {
    std::fprintf(stderr, "veltrane: %s\n\n%s", error.c_str(), UsageText().c_str());
    return 2;
}

} // namespace veltrane
