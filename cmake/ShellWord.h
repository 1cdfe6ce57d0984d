#pragma once

// A test's shell command lines: each path or argument handed to the shell
// (popen, std::system) goes through ShellWord, so that a clone or a scratch
// folder named with blanks, quotes or letters outside ASCII stays one word.

#include <initializer_list>
#include <string>

inline std::string ShellWord(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The words joined by blanks, each quoted.
inline std::string ShellWords(std::initializer_list<std::string> words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + ShellWord(word);
    return line;
}
