#pragma once

// The command line of our programs that take one (the data tool, the
// binding generator, the service stand-ins, the test runner, the bench
// helpers), one convention for all of them:
//   - "--help" (or "-h") prints the usage and every option with its help on
//     standard output, and the program ends with exit code 0;
//   - an unknown option, an option without its value, a value that is no
//     number in its range, too few or too many operands print one line
//     naming it ("quarn-databuild: unknown option --colour") and the usage
//     on standard error, and the program ends with exit code 2.
// An option's value follows it ("--port 80") or is joined to it
// ("--port=80"); "--" ends the options, so an operand may start with '-'.
//
// Threads: one; a CommandLine lives in main.

#include <cstdio>
#include <string>
#include <vector>

class CommandLine
{
public:
    // What Parse answers when the program goes on.
    static constexpr int kGoOn = -1;

    // program: the name in every line; synopsis: the usage's forms, each
    // without the program's name ("[--cache <folder>] <content> <data>");
    // about: a paragraph after them ("" for none).
    CommandLine(std::string program, std::vector<std::string> synopsis, std::string about = std::string());

    // Options, each set only when the command line gives it. valueName is the
    // value's name in the help ("<folder>").
    void AddFlag(const std::string& name, bool& target, const std::string& help);
    void AddText(const std::string& name, const std::string& valueName, std::string& target, const std::string& help);
    void AddWhole(const std::string& name, const std::string& valueName, long long least, long long most, long long& target,
                  const std::string& help);
    // A finite number in (above, most]: above itself is refused.
    void AddNumber(const std::string& name, const std::string& valueName, double above, double most, double& target,
                   const std::string& help);
    // The operands (the words that are no option), at least least and at
    // most most of them.
    void SetOperands(std::vector<std::string>& target, std::size_t least, std::size_t most);

    // Reads argv[1..argc). kGoOn when the program goes on; otherwise the exit
    // code to end with (0 after the help, 2 after a refusal), the lines
    // already printed.
    int Parse(int argc, const char* const* argv);
    int Parse(int argc, char** argv) { return Parse(argc, const_cast<const char* const*>(argv)); }

    // For what only the program can check (options that do not go together):
    // prints "<program>: <why>" and the usage on standard error; answers 2.
    int Refuse(const std::string& why) const;
    void PrintUsage(std::FILE* out) const;
    const std::string& GetProgram() const { return m_Program; }

    // Whole and decimal numbers as the options take them: all of text, no
    // blanks, within the range.
    static bool ParseWhole(const std::string& text, long long least, long long most, long long& out);
    static bool ParseNumber(const std::string& text, double above, double most, double& out);

private:
    enum class Kind { kFlag, kText, kWhole, kNumber };
    struct Option
    {
        std::string name;
        std::string valueName;
        std::string help;
        Kind kind = Kind::kFlag;
        bool* flag = nullptr;
        std::string* text = nullptr;
        long long* whole = nullptr;
        double* number = nullptr;
        long long least = 0;
        long long most = 0;
        double above = 0.0;
        double mostNumber = 0.0;
    };

    Option& AddOption(const std::string& name, const std::string& valueName, Kind kind, const std::string& help);
    const Option* Find(const std::string& name) const;
    // Empty when taken; else the refusal's line.
    std::string Take(const Option& option, const std::string& value) const;

    std::string m_Program;
    std::vector<std::string> m_Synopsis;
    std::string m_About;
    std::vector<Option> m_Options;
    std::vector<std::string>* m_Operands = nullptr;
    std::size_t m_LeastOperands = 0;
    std::size_t m_MostOperands = 0;
};
