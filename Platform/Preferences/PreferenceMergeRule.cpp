/*
 * Settles two competing values of one preference by a rule parsed from a short text. Parse picks
 * the kind and stores its separator, escape or field numbers, which Merge and its helpers then
 * read. Merge keeps one of the two values whole, except for a union, which splits both into lists,
 * compares them with the base and joins the result. Where a comparison ends in a tie, our value
 * stays.
 */
#include "Platform/Preferences/PreferenceMergeRule.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>

namespace
{
// The integer of a record's field: decimal digits with an optional sign and
// nothing else; false otherwise.
bool FieldInteger(const std::string& text, int64_t& value)
{
    // Skips one sign, so that "-" alone leaves no digits and is refused. Up to ten digits pass,
    // and StringIntValue clamps those beyond 32 bits: "9999999999" becomes 2147483647.
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    if (i == text.size() || text.size() - i > 10)
        return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    value = StringIntValue(text);
    return true;
}
} // namespace

// Reads as far as the text makes sense and never fails: "  -12abc" gives -12, and "abc" or an
// empty text gives 0.
int32_t StringIntValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Clamping at each digit keeps the next multiplication within 64 bits however long the
        // text is. The limit is one above INT32_MAX so that -2147483648 can still be reached.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool PreferenceMergeRule::Parse(const std::string& text, PreferenceMergeRule& rule, std::string& error)
{
    rule = PreferenceMergeRule();
    const size_t space = text.find(' ');
    const std::string form = text.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
    if ((form == "last" || form == "higher") && space == std::string::npos)
    {
        rule.m_Kind = form == "last" ? kLast : kHigher;
        return true;
    }
    // The separator and escape must differ, or SplitList could not tell the end of an item from an
    // escaped character.
    if (form == "union" && rest.size() == 2 && rest[0] != rest[1])
    {
        rule.m_Kind = kUnion;
        rule.m_Separator = rest[0];
        rule.m_Escape = rest[1];
        return true;
    }
    // For "record : 2 0" the rest is ": 2 0": separator ':', then fields 2 and 0, counted from
    // zero. Their order matters, as the first one listed decides first.
    if (form == "record" && rest.size() >= 3 && rest[1] == ' ')
    {
        rule.m_Kind = kRecord;
        rule.m_Separator = rest[0];
        std::istringstream fields(rest.substr(2));
        std::string field;
        bool good = true;
        while (fields >> field)
        {
            int64_t number = -1;
            good = good && FieldInteger(field, number) && number >= 0 && number < 256;
            // A bad field is pushed too, but good stays false from then on, and the reset below
            // discards the whole list.
            rule.m_Fields.push_back(static_cast<int>(number));
        }
        if (good && !rule.m_Fields.empty())
            return true;
    }
    error = "The merge rule \"" + text + "\" is none of \"last\", \"higher\", \"union <separator><escape>\", \"record <separator> <field>...\"";
    rule = PreferenceMergeRule();
    return false;
}

// With ',' and '\' as separator and escape, "a\,b,c" gives "a,b" and "c". An escape at the very
// end has nothing to protect and is kept as an ordinary character.
std::vector<std::string> PreferenceMergeRule::SplitList(const std::string& text) const
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    std::string item;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == m_Escape && i + 1 < text.size())
            item += text[++i];
        else if (text[i] == m_Separator)
        {
            items.push_back(item);
            item.clear();
        }
        else
            item += text[i];
    }
    // The last item has no separator after it, so "a," yields "a" and an empty item.
    items.push_back(item);
    return items;
}

// The inverse of the split: separators and escapes inside an item get an escape in front, so "a,b"
// and "c" become "a\,b,c" again.
std::string PreferenceMergeRule::JoinList(const std::vector<std::string>& items) const
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += m_Separator;
        for (char c : items[i])
        {
            if (c == m_Separator || c == m_Escape)
                text += m_Escape;
            text += c;
        }
    }
    return text;
}

// A record lacking a ranking field, or with one that is not an integer, loses to a complete one
// and never outranks anything. Records know no escape, so each separator ends a field.
bool PreferenceMergeRule::Outranks(const std::string& a, const std::string& b) const
{
    // The fields that rank a record; none when it has not got them all.
    auto rank = [&](const std::string& text, std::vector<int64_t>& values) {
        if (text.empty())
            return false;
        std::vector<std::string> fields;
        std::string field;
        for (char c : text)
        {
            if (c == m_Separator)
            {
                fields.push_back(field);
                field.clear();
            }
            else
                field += c;
        }
        fields.push_back(field);
        for (int index : m_Fields)
        {
            int64_t value = 0;
            if (index >= static_cast<int>(fields.size()) || !FieldInteger(fields[index], value))
                return false;
            values.push_back(value);
        }
        return true;
    };
    std::vector<int64_t> first;
    std::vector<int64_t> second;
    if (!rank(a, first))
        return false;
    if (!rank(b, second))
        return true;
    // Vectors compare element by element: with ':' and fields 2 and 0, "5:x:7" ranks as 7, 5 and
    // beats "9:x:6" with 6, 9. Equal ranks give false.
    return first > second;
}

std::string PreferenceMergeRule::Merge(bool hasBase, const std::string& base, const std::string& ours, const std::string& theirs) const
{
    switch (m_Kind)
    {
    case kLast:
        break;
    case kHigher:
        return StringIntValue(theirs) > StringIntValue(ours) ? theirs : ours;
    case kRecord:
        return Outranks(theirs, ours) ? theirs : ours;
    case kUnion:
    {
        // Without a base nothing counts as removed, so the result is the plain union of both
        // lists.
        const std::vector<std::string> before = hasBase ? SplitList(base) : std::vector<std::string>();
        const std::vector<std::string> mine = SplitList(ours);
        const std::vector<std::string> other = SplitList(theirs);
        auto holds = [](const std::vector<std::string>& list, const std::string& item) { return std::find(list.begin(), list.end(), item) != list.end(); };
        std::vector<std::string> merged;
        // An item of ours missing from theirs was removed by them if the base had it, and added by
        // us if not. With base a,b,c, ours a,c,d and theirs a,b,e, this keeps a and d and drops c.
        for (const std::string& item : mine)
            if ((holds(other, item) || !holds(before, item)) && !holds(merged, item))
                merged.push_back(item);
        // Only their additions are left to take: in that example b was in the base and we removed
        // it, so just e follows, giving a,d,e. The check against merged also drops duplicates.
        for (const std::string& item : other)
            if (!holds(before, item) && !holds(merged, item))
                merged.push_back(item);
        return JoinList(merged);
    }
    }
    return ours;
}
