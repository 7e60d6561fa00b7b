#pragma once
// The command-line conventions of voxmire-tool: a table of commands, each with
// a one-line summary and its own help text, and the parsing of a command's
// arguments into positionals, options with values and flags, with errors that
// name the argument at fault.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace voxmire::tools {

// What a command accepts: positional names in order (upper case, as the help
// shows them), options that take a value (as "--name METAVAR"), and bare flags.
struct CommandSyntax {
    std::vector<std::string> positionals;
    std::vector<std::string> valued;
    std::vector<std::string> flags;
    std::size_t optionalPositionals = 0;  // how many of the last positionals may be left out
    bool lastRepeats = false;             // the last positional may be given any number of times
};

struct CommandArguments {
    std::vector<std::string> positionals;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;

    // The last value given for an option.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value given for an option, in order.
    std::vector<std::string> AllValues(const std::string& option) const;
    bool Flag(const std::string& flag) const;
};

struct ParsedArguments {
    CommandArguments arguments;
    std::string error;  // empty when the arguments fit the syntax
};

ParsedArguments ParseArguments(const std::vector<std::string>& args, const CommandSyntax& syntax);

// A whole number in range from an option (the fallback when it is absent) or
// a text; on a bad value, `error` names the argument: "--seed needs a whole
// number, not "abc"".
std::optional<std::int64_t> WholeNumber(const std::string& name, const std::string& text, std::int64_t lowest,
                                        std::int64_t highest, std::string& error);
std::optional<std::int64_t> WholeNumberOption(const CommandArguments& arguments, const std::string& option,
                                              std::int64_t fallback, std::int64_t lowest, std::int64_t highest,
                                              std::string& error);

// One command of the table. `run` gets the parsed arguments; it returns the
// exit code (0 done, 1 failed) and returns 2 with `usageError` set when a
// value does not fit.
struct ToolCommand {
    std::string_view name;
    std::string_view summary;  // one line for the command list
    std::string_view help;     // what `voxmire-tool NAME --help` prints after the usage line
    CommandSyntax syntax;
    int (*run)(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
};

// The usage line of a command, from its syntax.
std::string UsageLine(const ToolCommand& command);

// Dispatches args (without the program name) to the command table. Exit codes:
// 0 done (and for --help), 1 failed, 2 wrong usage.
int RunCommandTable(const std::vector<ToolCommand>& commands, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace voxmire::tools
