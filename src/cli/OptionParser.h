#pragma once

// The one option parser of the program and its commands: a table of options, each with its
// names, its value, what it does with it and its line in the help. "--name VALUE" and
// "--name=VALUE" are the same; a flag takes no value.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// A line of a help text: "  SYNOPSIS" and the description (lines split by '\n') from the
// 23rd column on, the first beside the synopsis when it fits. Without a synopsis, the
// description is a block of text that stands as it is.
struct HelpItem final {
    std::string synopsis;
    std::string description;
};
std::string FormatHelp(const std::vector<HelpItem>& items);

struct OptionSpec final {
    // "-o", "--output"; none: a line of the help only (an option another parser takes).
    std::vector<std::string> names;
    bool takesValue = false;
    // Receives the value (empty for a flag); sets error to refuse it.
    std::function<void(const std::string& value, std::string& error)> apply;
    HelpItem help; // nothing: not in the help
    // The error when the value is missing; empty: "NAME needs a value".
    std::string missingValue;
};

// A flag that sets target.
OptionSpec Flag(std::vector<std::string> names, bool& target, HelpItem help = {});
// An option whose value goes to target as it stands.
OptionSpec Value(std::vector<std::string> names, std::string& target, HelpItem help = {});
// An option whose value goes to target, refused with emptyError when it is empty.
OptionSpec NonEmptyValue(std::vector<std::string> names, std::string& target, std::string emptyError,
                         HelpItem help = {});
// A whole number from lowest to highest.
OptionSpec Count(std::string name, long long lowest, long long highest, std::function<void(long long)> set,
                 HelpItem help = {});
// A line of the help only.
OptionSpec HelpOnly(HelpItem help);

struct OptionRules final {
    // "--" ends the options: what follows is an operand, whatever it looks like.
    bool doubleDashEndsOptions = true;
    // "-o=FILE" as well as "-o FILE".
    bool shortNamesTakeEquals = false;
};

class OptionParser final {
public:
    OptionParser(std::vector<OptionSpec> options, OptionRules rules = {});

    // When args[index] is one of the options: applies it, leaves index at the last argument
    // it used and returns true; error is set when its value is missing or refused.
    // Otherwise returns false and leaves index as it was.
    bool Take(const std::vector<std::string>& args, std::size_t& index, std::string& error) const;

    // Every argument in order: options are applied, operands ("-", "", words, anything after
    // "--") collected, and an unknown option is refused as unknownPrefix + the argument.
    // Stops at the first error.
    std::vector<std::string> Parse(const std::vector<std::string>& args, const std::string& unknownPrefix,
                                   std::string& error) const;

    // The options' help lines, in table order.
    std::string Help() const;

private:
    std::vector<OptionSpec> options_;
    OptionRules rules_;
};

// An operand rather than an option: "-", the empty word, or a word not starting with '-'.
bool IsOperand(const std::string& arg);

} // namespace veltrane
