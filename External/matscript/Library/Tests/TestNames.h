#pragma once

// Names numbered as a test program first meets them, one table each for
// properties, tags and keywords, in the way the runtime's registries number
// them: what the parser's tests and the fuzz entry hand the parse.

#include "External/matscript/Library/MatscriptParser.h"

#include <algorithm>
#include <map>
#include <string>

namespace MatscriptTest
{
// The id of name in table, the next free one when it is new.
inline int NameID(std::map<std::string, int>& table, const std::string& name)
{
    return table.emplace(name, static_cast<int>(table.size())).first->second;
}

inline std::map<std::string, int>& Properties()
{
    static std::map<std::string, int> table;
    return table;
}

inline std::map<std::string, int>& Tags()
{
    static std::map<std::string, int> table;
    return table;
}

inline std::map<std::string, int>& Keywords()
{
    static std::map<std::string, int> table;
    return table;
}

inline int PropertyID(const std::string& name) { return NameID(Properties(), name); }
inline int TagID(const std::string& name) { return NameID(Tags(), name); }
// Like the runtime's keywords, names past the 31st share the last bit.
inline int KeywordIndex(const std::string& name) { return std::min(NameID(Keywords(), name), 31); }

inline const Matscript::ParserNames& Names()
{
    static const Matscript::ParserNames names = {
        [](const char* name) { return PropertyID(name); },
        [](const std::string& name) { return TagID(name); },
        [](const std::string& name) { return KeywordIndex(name); },
    };
    return names;
}
} // namespace MatscriptTest
