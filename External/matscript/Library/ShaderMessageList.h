#pragma once

// The errors and warnings of one shader parse: the scanner, the parser, the
// shader construction and the device's program check add to it; the shader
// asset prints it with the shader's name. Kept ordered by line, then by text,
// so messages without a line (-1, 0) come first; a message equal in line and
// text to one present is not added again (the first, with its warning flag,
// stays). Owned by the caller of a parse; main thread.

#include <set>
#include <string>

struct ShaderMessage
{
    std::string text;
    int line; // -1 or 0: the message concerns no source line
    bool warning; // false: an error, which fails the parse

    bool operator<(const ShaderMessage& other) const
    {
        return line != other.line ? line < other.line : text < other.text;
    }
};

class ShaderMessageList
{
public:
    typedef ShaderMessage Message;

    void AddError(const std::string& text, int line, bool warning = false)
    {
        m_Messages.insert(ShaderMessage { text, line, warning });
    }
    // True when any message is an error (warnings never fail a parse).
    bool HasErrors() const
    {
        for (const ShaderMessage& message : m_Messages)
        {
            if (!message.warning)
                return true;
        }
        return false;
    }
    void Clear() { m_Messages.clear(); }
    const std::set<ShaderMessage>& GetMessages() const { return m_Messages; }
    bool IsEmpty() const { return m_Messages.empty(); }

private:
    std::set<ShaderMessage> m_Messages;
};
