#pragma once

// How a preference that two players on one settings folder both changed
// since they last read it is merged (PreferencesStore::SetMergeRule). The
// code that owns a key says it once, in text, so that the rule crosses into
// scripts as it is:
//   "last"                the saving player's value (the default)
//   "higher"              the value whose integer form is higher (a best
//                         score, a score waiting to be reported, a flag set
//                         once)
//   "union <s><e>"        a list of items separated by s, a separator inside
//                         an item escaped by e: the items both kept, and
//                         every item either added since the common value
//                         (an item either took out stays out)
//   "record <s> <f>..."   a record of fields separated by s: the better one
//                         by the integer fields numbered f (from 0), the
//                         first that differs deciding, higher being better;
//                         "" or a record without those fields is the worst
//                         Ties keep the saving player's value.

#include <cstdint>
#include <string>
#include <vector>

class PreferenceMergeRule
{
public:
    enum Kind
    {
        kLast,
        kHigher,
        kUnion,
        kRecord,
    };

    // "last".
    PreferenceMergeRule() = default;
    // False with error set when text is none of the forms above.
    static bool Parse(const std::string& text, PreferenceMergeRule& rule, std::string& error);

    Kind GetKind() const { return m_Kind; }

    // The merged value of three string forms: the value both players read
    // last (hasBase false when there was none), this player's, the other's.
    // Integers take part as their decimal text.
    std::string Merge(bool hasBase, const std::string& base, const std::string& ours, const std::string& theirs) const;

private:
    std::vector<std::string> SplitList(const std::string& text) const;
    std::string JoinList(const std::vector<std::string>& items) const;
    // Whether a is a better record than b.
    bool Outranks(const std::string& a, const std::string& b) const;

    Kind m_Kind = kLast;
    char m_Separator = ':';
    char m_Escape = '\\';
    std::vector<int> m_Fields;
};

// The leading integer of text, as the phone's string classes read it (a
// preference's integer form, and the number a merge compares): leading
// blanks skipped, an optional sign, then decimal digits up to the first other
// character; 0 when no digit follows. Values beyond the int32 range saturate.
int32_t StringIntValue(const std::string& text);
