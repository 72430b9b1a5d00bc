/*
 * Matches command-line words against a table of options and lays out the help text from the same
 * table. Parse walks the words and sorts them into operands and options; Take finds the entry that
 * fits a word and runs its apply callback, which stores the value or sets the error that ends the
 * walk. Flag, Value and NonEmptyValue build entries whose callbacks hold a reference to the
 * caller's variable, so that variable must outlive the parser.
 */
#include "cli/OptionParser.h"

#include <charconv>
#include <optional>

namespace veltrane {

namespace {

constexpr std::size_t kHelpColumn = 22;

// Gives nothing unless the whole text is a number: std::from_chars takes no leading blank or '+',
// and the end check refuses a tail such as the x of "12x". A number too large for long long is
// refused as well.
std::optional<long long> ReadNumber(const std::string& text) {
    long long value = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
    return value;
}

// The dash counts, so "-o" is short and "--db" is not.
bool IsShortName(const std::string& name) {
    return name.size() <= 2;
}

} // namespace

std::string FormatHelp(const std::vector<HelpItem>& items) {
    std::string text;
    for (const HelpItem& item : items) {
        // No line break is added here, so a block has to bring its own. An item with neither text
        // adds nothing, which keeps options without help out of Help().
        if (item.synopsis.empty()) {
            text += item.description;
            continue;
        }
        std::string line = "  " + item.synopsis;
        if (!item.description.empty()) {
            // Two blanks must fit before the description: a synopsis of up to 18 characters, 20
            // with the indent, shares its line, and a longer one pushes the description to the
            // next.
            if (line.size() + 2 > kHelpColumn)
                line += "\n" + std::string(kHelpColumn, ' ');
            else
                line.append(kHelpColumn - line.size(), ' ');
        }
        for (const char c : item.description) {
            line += c;
            if (c == '\n') line.append(kHelpColumn, ' ');
        }
        text += line + '\n';
    }
    return text;
}

OptionSpec Flag(std::vector<std::string> names, bool& target, HelpItem help) {
    return {std::move(names), false, [&target](const std::string&, std::string&) { target = true; }, std::move(help),
            {}};
}

OptionSpec Value(std::vector<std::string> names, std::string& target, HelpItem help) {
    return {std::move(names), true, [&target](const std::string& value, std::string&) { target = value; },
            std::move(help), {}};
}

OptionSpec NonEmptyValue(std::vector<std::string> names, std::string& target, std::string emptyError,
                         HelpItem help) {
    return {std::move(names), true,
            [&target, emptyError = std::move(emptyError)](const std::string& value, std::string& error) {
                // The target takes the value even when it is refused, so a caller has to go by the
                // error.
                target = value;
                if (value.empty()) error = emptyError;
            },
            std::move(help), {}};
}

OptionSpec Count(std::string name, long long lowest, long long highest, std::function<void(long long)> set,
                 HelpItem help) {
    // The callback keeps its own copy of name, because the return below moves name into the
    // option's names.
    auto apply = [name, lowest, highest, set = std::move(set)](const std::string& value, std::string& error) {
        const auto n = ReadNumber(value);
        if (!n || *n < lowest || *n > highest)
            error = name + " takes a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                    ", not '" + value + "'";
        else
            set(*n);
    };
    return {{std::move(name)}, true, std::move(apply), std::move(help), {}};
}

OptionSpec HelpOnly(HelpItem help) {
    return {{}, false, {}, std::move(help), {}};
}

OptionParser::OptionParser(std::vector<OptionSpec> options, OptionRules rules)
    : options_(std::move(options)), rules_(rules) {}

// The first match in table order wins. True only means that the word was recognised, so the caller
// has to look at error too.
bool OptionParser::Take(const std::vector<std::string>& args, std::size_t& index, std::string& error) const {
    const std::string& arg = args[index];
    for (const OptionSpec& option : options_)
        for (const std::string& name : option.names) {
            if (arg == name) {
                std::string value;
                if (option.takesValue) {
                    if (index + 1 >= args.size()) {
                        error = option.missingValue.empty() ? name + " needs a value" : option.missingValue;
                        return true;
                    }
                    // The next word is the value whatever it looks like: "-o --quiet" gives -o the
                    // value "--quiet".
                    value = args[++index];
                }
                option.apply(value, error);
                return true;
            }
            const bool equalsForm = option.takesValue && (rules_.shortNamesTakeEquals || !IsShortName(name));
            // With the name "--db", "--db=x" applies "x" and "--db=" an empty value, while "--dbx"
            // fails at the '=' check.
            if (equalsForm && arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                arg[name.size()] == '=') {
                option.apply(arg.substr(name.size() + 1), error);
                return true;
            }
        }
    return false;
}

std::vector<std::string> OptionParser::Parse(const std::vector<std::string>& args, const std::string& unknownPrefix,
                                             std::string& error) const {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        // Once a "--" has ended the options, a second one is collected as an operand.
        if (optionsEnded || IsOperand(arg)) {
            operands.push_back(arg);
        } else if (rules_.doubleDashEndsOptions && arg == "--") {
            optionsEnded = true;
        } else if (!Take(args, i, error)) {
            error = unknownPrefix + arg;
        }
    }
    return operands;
}

std::string OptionParser::Help() const {
    std::vector<HelpItem> items;
    for (const OptionSpec& option : options_)
        items.push_back(option.help);
    return FormatHelp(items);
}

bool IsOperand(const std::string& arg) {
    return arg == "-" || arg.empty() || arg[0] != '-';
}

} // namespace veltrane
