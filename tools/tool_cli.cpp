/*
 * Turns a program's argument list into a call of one command from a table and turns the outcome
 * into an exit code. RunCommandTable answers requests for help itself, finds the command by name,
 * and passes the remaining words through ParseArguments, which sorts them by the command's syntax.
 * The command then reads its values from the resulting CommandArguments, using WholeNumberOption
 * for numbers. Errors from parsing and from the command's own value checks travel as text in one
 * string, so both end in the same message with the usage line.
 */
#include "tools/tool_cli.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace voxmire::tools {

namespace {

// Shared by the command list, the usage lines and the error messages, so the name is the same in
// all of them.
constexpr std::string_view kProgram = "voxmire-tool";

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A valued option is given as "--name METAVAR"; the arguments carry only the name.
std::string OptionName(const std::string& valued) { return valued.substr(0, valued.find(' ')); }

// Compares only the part before the blank: the entry "--seed N" matches the argument "--seed",
// while "--seed=5" matches nothing.
bool TakesValue(const std::vector<std::string>& valued, const std::string& arg) {
    return std::any_of(valued.begin(), valued.end(),
                       [&](const std::string& option) { return OptionName(option) == arg; });
}

// A negative number ("-3.25", "-0.26,-0.26,32,32", "-inf") is an argument, not
// an option: the command then says what is wrong with its value.
bool LooksLikeOption(const std::string& arg) {
    // The min keeps the start within the text: for an empty argument, substr(1) would throw.
    const std::string_view rest = std::string_view(arg).substr(std::min<std::size_t>(arg.size(), 1));
    // Only the beginning is compared, so "-infinity" counts as a value as well.
    const bool infiniteOrNan = rest.starts_with("inf") || rest.starts_with("nan");
    // A lone "-" is no option, and the size test also guards the reads of arg[1]. The cast is
    // needed because isdigit is undefined for negative char values.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1])) && arg[1] != '.' &&
           !infiniteOrNan;
}

bool AsksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

void PrintCommandList(const std::vector<ToolCommand>& commands, std::ostream& out) {
    out << "usage: " << kProgram << " COMMAND [ARGUMENTS]\n"
        << "Looks into cyubeVR worlds and makes test worlds.\n\ncommands:\n";
    // A first pass finds the longest name, so the summaries line up two blanks after it. With a
    // longest name of 13 letters, "map" is followed by 13 - 3 + 2 = 12 blanks.
    std::size_t width = 0;
    for (const ToolCommand& c : commands) width = std::max(width, c.name.size());
    for (const ToolCommand& c : commands)
        out << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << "\n";
    out << "\n'" << kProgram << " COMMAND --help' describes a command.\n";
}

}  // namespace

// Runs through the whole list without stopping, so a repeated option overwrites the earlier find;
// nullopt means it was never given.
std::optional<std::string> CommandArguments::Value(const std::string& option) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : values)
        if (key == option) found = value;
    return found;
}

std::vector<std::string> CommandArguments::AllValues(const std::string& option) const {
    std::vector<std::string> found;
    for (const auto& [key, value] : values)
        if (key == option) found.push_back(value);
    return found;
}

bool CommandArguments::Flag(const std::string& flag) const { return Contains(flags, flag); }

// Known flags and options are tried before the look of a word is judged, so only unlisted words
// reach the "unknown option" test. Parsing stops at the first error.
ParsedArguments ParseArguments(const std::vector<std::string>& args, const CommandSyntax& syntax) {
    ParsedArguments parsed;
    CommandArguments& a = parsed.arguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (Contains(syntax.flags, arg)) {
            a.flags.push_back(arg);
        } else if (TakesValue(syntax.valued, arg)) {
            if (i + 1 >= args.size()) {
                parsed.error = arg + " needs a value";
                return parsed;
            }
            // The next word is taken whatever it looks like, so a value may begin with a dash; the
            // increment keeps the loop from reading it again as an argument.
            a.values.emplace_back(arg, args[++i]);
        } else if (LooksLikeOption(arg)) {
            parsed.error = "unknown option \"" + arg + "\"";
            return parsed;
        } else if (a.positionals.size() < syntax.positionals.size() || syntax.lastRepeats) {
            a.positionals.push_back(arg);
        } else {
            parsed.error = "unexpected argument \"" + arg + "\"";
            return parsed;
        }
    }
    // For set-player, 4 positionals of which 3 are optional make 1 required. A count in between,
    // such as WORLD X, passes here.
    const std::size_t required = syntax.positionals.size() - syntax.optionalPositionals;
    // The number of positionals given is also the index of the first one absent, so the message
    // names that one.
    if (a.positionals.size() < required) parsed.error = "missing " + syntax.positionals[a.positionals.size()];
    return parsed;
}

std::optional<std::int64_t> WholeNumber(const std::string& name, const std::string& text, std::int64_t lowest,
                                        std::int64_t highest, std::string& error) {
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text such as "12abc"; a number too large for 64 bits lands
    // here too, through the failure code.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) {
        error = name + " needs a whole number, not \"" + text + "\"";
        return std::nullopt;
    }
    if (value < lowest || value > highest) {
        error = name + " must be " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " + text;
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> WholeNumberOption(const CommandArguments& arguments, const std::string& option,
                                              std::int64_t fallback, std::int64_t lowest, std::int64_t highest,
                                              std::string& error) {
    const std::optional<std::string> text = arguments.Value(option);
    // The fallback is returned without a range check, so a caller may pick one outside the range
    // to recognise an absent option.
    if (!text) return fallback;
    return WholeNumber(option, *text, lowest, highest, error);
}

// For delete-chunks this gives "voxmire-tool delete-chunks WORLD [AREA]... [--backups DIR] [--wait
// SECONDS] [--unmarked]".
std::string UsageLine(const ToolCommand& command) {
    std::string line = std::string(kProgram) + " " + std::string(command.name);
    const CommandSyntax& s = command.syntax;
    const std::size_t required = s.positionals.size() - s.optionalPositionals;
    for (std::size_t i = 0; i < s.positionals.size(); ++i)
        line += (i < required ? " " + s.positionals[i] : " [" + s.positionals[i] + "]") +
                (s.lastRepeats && i + 1 == s.positionals.size() ? "..." : "");
    for (const std::string& option : s.valued) line += " [" + option + "]";
    for (const std::string& flag : s.flags) line += " [" + flag + "]";
    return line;
}

int RunCommandTable(const std::vector<ToolCommand>& commands, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
    if (args.empty()) {
        PrintCommandList(commands, err);
        return 2;
    }
    if (AsksForHelp(args[0]) || args[0] == "help") {
        PrintCommandList(commands, out);
        return 0;
    }
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&](const ToolCommand& c) { return c.name == args[0]; });
    if (command == commands.end()) {
        err << kProgram << ": unknown command \"" << args[0] << "\"\n";
        PrintCommandList(commands, err);
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Checked before parsing, so help is shown even when required arguments are absent or others
    // are wrong.
    if (std::any_of(rest.begin(), rest.end(), AsksForHelp)) {
        out << "usage: " << UsageLine(*command) << "\n" << command->summary << "\n\n" << command->help;
        return 0;
    }
    const ParsedArguments parsed = ParseArguments(rest, command->syntax);
    std::string usageError = parsed.error;
    int code = 2;
    // Skipped after a parse error, so a command can rely on its required positionals being there.
    // It reports a bad value through the same string.
    if (usageError.empty()) code = command->run(parsed.arguments, out, err, usageError);
    // A filled usageError decides the exit code, whatever number the command returned.
    if (!usageError.empty()) {
        err << kProgram << " " << command->name << ": " << usageError << "\n"
            << "usage: " << UsageLine(*command) << "\n"
            << "'" << kProgram << " " << command->name << " --help' describes it.\n";
        return 2;
    }
    return code;
}

}  // namespace voxmire::tools
