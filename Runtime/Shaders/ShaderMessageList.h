#pragma once

// The errors and warnings found while a shader and its programs are parsed,
// kept with the shader so that they can be shown with its name. Main thread.

#include <string>
#include <vector>

class ShaderMessageList
{
public:
    struct Message
    {
        std::string text;
        int line; // -1 when the message concerns no line
        bool warning;
        int platform; // the renderer the message concerns; 0 for all
    };

    void AddError(const std::string& text, int line, bool warning = false, int platform = 0)
    {
        m_Messages.push_back(Message { text, line, warning, platform });
    }
    const std::vector<Message>& GetMessages() const { return m_Messages; }
    bool IsEmpty() const { return m_Messages.empty(); }

private:
    std::vector<Message> m_Messages;
};
