/*
 * Parses a program's arguments into variables the program registered beforehand, and prints the
 * usage or a refusal. The Add methods and SetOperands store pointers to those variables, so they
 * must come before Parse and the variables must outlive it. Parse walks the words once, looks each
 * option up with Find and lets Take convert and store its value, while operands are gathered aside
 * and handed over at the end. A refusal ends parsing at once, and options taken before it keep
 * their new values.
 */
#include "Platform/Base/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// %g drops trailing zeros, so a bound of 0.5 reads "0.5" in a refusal where std::to_string would
// give "0.500000".
std::string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
} // namespace

CommandLine::CommandLine(std::string program, std::vector<std::string> synopsis, std::string about)
    : m_Program(std::move(program)), m_Synopsis(std::move(synopsis)), m_About(std::move(about))
{
}

// The returned reference points into m_Options and is good only until the next option is added, as
// the vector may then move. The callers fill it in at once.
CommandLine::Option& CommandLine::AddOption(const std::string& name, const std::string& valueName, Kind kind, const std::string& help)
{
    Option& option = m_Options.emplace_back();
    option.name = name;
    option.valueName = valueName;
    option.help = help;
    option.kind = kind;
    return option;
}

void CommandLine::AddFlag(const std::string& name, bool& target, const std::string& help)
{
    AddOption(name, std::string(), Kind::kFlag, help).flag = &target;
}

void CommandLine::AddText(const std::string& name, const std::string& valueName, std::string& target, const std::string& help)
{
    AddOption(name, valueName, Kind::kText, help).text = &target;
}

void CommandLine::AddWhole(const std::string& name, const std::string& valueName, long long least, long long most, long long& target,
                           const std::string& help)
{
    Option& option = AddOption(name, valueName, Kind::kWhole, help);
    option.whole = &target;
    option.least = least;
    option.most = most;
}

void CommandLine::AddNumber(const std::string& name, const std::string& valueName, double above, double most, double& target,
                            const std::string& help)
{
    Option& option = AddOption(name, valueName, Kind::kNumber, help);
    option.number = &target;
    option.above = above;
    option.mostNumber = most;
}

void CommandLine::SetOperands(std::vector<std::string>& target, std::size_t least, std::size_t most)
{
    // While m_Operands is null the program takes no operands, and Parse refuses any it finds.
    m_Operands = &target;
    m_LeastOperands = least;
    m_MostOperands = most;
}

const CommandLine::Option* CommandLine::Find(const std::string& name) const
{
    for (const Option& option : m_Options)
    {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

bool CommandLine::ParseWhole(const std::string& text, long long least, long long most, long long& out)
{
    // strtoll would skip leading blanks by itself, so they are refused first.
    if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\n')
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Comparing end with the end of the whole string refuses trailing characters such as the 'k'
    // of "80k". Out of range input sets errno, and out is written only on success.
    if (errno != 0 || end != text.c_str() + text.size() || value < least || value > most)
        return false;
    out = value;
    return true;
}

bool CommandLine::ParseNumber(const std::string& text, double above, double most, double& out)
{
    if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\n')
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A value too large for a double comes back infinite and fails isfinite, so errno is not
    // needed. With above 0 and most 10, "0" is refused and "10" accepted.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || !(value > above) || value > most)
        return false;
    out = value;
    return true;
}

// Writes straight into the program's variable. An option given twice keeps the last value.
std::string CommandLine::Take(const Option& option, const std::string& value) const
{
    switch (option.kind)
    {
    case Kind::kFlag:
        *option.flag = true;
        return std::string();
    case Kind::kText:
        *option.text = value;
        return std::string();
    case Kind::kWhole:
        if (ParseWhole(value, option.least, option.most, *option.whole))
            return std::string();
        return option.name + " " + value + " is not a whole number from " + std::to_string(option.least) + " to " +
               std::to_string(option.most);
    case Kind::kNumber:
        if (ParseNumber(value, option.above, option.mostNumber, *option.number))
            return std::string();
        return option.name + " " + value + " is not a number above " + NumberText(option.above) + " and at most " +
               NumberText(option.mostNumber);
    }
    return std::string();
}

int CommandLine::Parse(int argc, const char* const* argv)
{
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string word = argv[i] != nullptr ? argv[i] : "";
        // A lone "-" is too short to be an option and counts as an operand, as does an empty word.
        // An operand like "-5" has to come after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-')
        {
            operands.push_back(word);
            continue;
        }
        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }
        // Help wins over whatever follows it, but a mistake in an earlier word has already been
        // refused.
        if (word == "--help" || word == "-h")
        {
            PrintUsage(stdout);
            return 0;
        }
        const std::size_t equals = word.find('=');
        // For "--port=80" equals is 6, which gives the name "--port" and the value "80". Without
        // '=' the count is npos and substr returns the whole word. Only the first '=' splits, so a
        // value may contain more.
        const std::string name = word.substr(0, equals);
        const Option* option = Find(name);
        if (option == nullptr)
            return Refuse("unknown option " + name);
        std::string value;
        if (option->kind == Kind::kFlag)
        {
            // Even "--name=" is refused for a flag; for a text option the same form sets an empty
            // value.
            if (equals != std::string::npos)
                return Refuse(name + " takes no value");
        }
        else if (equals != std::string::npos)
            value = word.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return Refuse(name + " needs a value (" + option->valueName + ")");
        // A separate value is taken whatever it looks like, so "--offset -5" passes "-5" on as the
        // value and not as an option.
        const std::string refusal = Take(*option, value);
        if (!refusal.empty())
            return Refuse(refusal);
    }
    // Checked after all words are read, so a bad option is reported before a wrong number of
    // operands.
    if (operands.size() < m_LeastOperands || operands.size() > m_MostOperands || (m_Operands == nullptr && !operands.empty()))
    {
        if (m_Operands == nullptr || m_MostOperands == 0)
            return Refuse("takes no operand, but was given " + operands.front());
        // The index names the first operand beyond the limit: with at most 2 and 3 given,
        // operands[2] is the third.
        if (operands.size() > m_MostOperands)
            return Refuse("too many operands: " + std::to_string(operands.size()) + " given, at most " + std::to_string(m_MostOperands) +
                          " taken (" + operands[m_MostOperands] + " is one too many)");
        return Refuse("too few operands: " + std::to_string(operands.size()) + " given, " + std::to_string(m_LeastOperands) + " needed");
    }
    // Handed over only once everything was accepted; after a refusal or the help the program's
    // list is unchanged.
    if (m_Operands != nullptr)
        *m_Operands = std::move(operands);
    return kGoOn;
}

int CommandLine::Refuse(const std::string& why) const
{
    std::fprintf(stderr, "%s: %s\n", m_Program.c_str(), why.c_str());
    PrintUsage(stderr);
    return 2;
}

void CommandLine::PrintUsage(std::FILE* out) const
{
    // The blanks on later lines are as wide as "usage:", so the forms line up.
    for (std::size_t i = 0; i < m_Synopsis.size(); ++i)
        std::fprintf(out, "%s %s %s\n", i == 0 ? "usage:" : "      ", m_Program.c_str(), m_Synopsis[i].c_str());
    if (!m_About.empty())
        std::fprintf(out, "\n%s\n", m_About.c_str());
    // The column fits the longest head, with one more for the blank before a value name: "--port
    // <n>" needs 6 + 1 + 3 = 10. Starting at 6 leaves room for the "--help" row, which is not in
    // m_Options.
    std::size_t width = 6; // "--help"
    for (const Option& option : m_Options)
        width = std::max(width, option.name.size() + (option.valueName.empty() ? 0 : option.valueName.size() + 1));
    std::fprintf(out, "\noptions:\n");
    for (const Option& option : m_Options)
    {
        const std::string head = option.valueName.empty() ? option.name : option.name + " " + option.valueName;
        // The '*' in the format reads its width as an int, hence the cast.
        std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), head.c_str(), option.help.c_str());
    }
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), "--help", "this text, on standard output");
}
