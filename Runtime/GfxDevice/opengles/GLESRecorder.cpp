#include "GLESRecorder.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
GLESRecorder* s_Active = nullptr;

// One function per GL entry: write the call down, then pass it on.
#define QUARN_GLES_RECORDING_FUNCTION(Result, Name, Parameters, Arguments, Kind) \
    Result GL_APIENTRY Recorded_##Name Parameters \
    { \
        s_Active->Record(#Name, Kind, GLESRecorder::FormatArguments Arguments); \
        return s_Active->Next().Name Arguments; \
    }
QUARN_GLES_FUNCTIONS(QUARN_GLES_RECORDING_FUNCTION)
#undef QUARN_GLES_RECORDING_FUNCTION

#define QUARN_GLES_RECORDING_ENTRY(Result, Name, Parameters, Arguments, Kind) &Recorded_##Name,
const GLESFunctions kRecordingTable = { QUARN_GLES_FUNCTIONS(QUARN_GLES_RECORDING_ENTRY) };
#undef QUARN_GLES_RECORDING_ENTRY

// Deleting objects unbinds them wherever they were bound, so what the mirror
// knows of those bindings is void.
struct DeletionRule
{
    const char* deletion;
    const char* binding;
};
const DeletionRule kDeletionRules[] = {
    { "glDeleteTextures", "glBindTexture" },
    { "glDeleteBuffers", "glBindBuffer" },
    { "glDeleteFramebuffersOES", "glBindFramebufferOES" },
    { "glDeleteRenderbuffersOES", "glBindRenderbufferOES" },
    { "glDeleteVertexArraysOES", "glBindVertexArrayOES" },
};
}

GLESRecorder::GLESRecorder()
    : m_Previous(gGL)
    , m_Next(gGL)
{
    AssertMsg(s_Active == nullptr, "Only one GLESRecorder can be installed at a time");
    s_Active = this;
    gGL = kRecordingTable;
}

GLESRecorder::~GLESRecorder()
{
    gGL = m_Previous;
    s_Active = nullptr;
}

std::string GLESRecorder::FormatFloat(double value)
{
    // Nine significant digits tell every float apart.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

std::vector<std::string> GLESRecorder::GetTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(m_Calls.size());
    for (const Call& call : m_Calls)
        texts.push_back(call.Text());
    return texts;
}

int GLESRecorder::Count(const char* name) const
{
    return static_cast<int>(std::count_if(m_Calls.begin(), m_Calls.end(),
        [&](const Call& call) { return std::strcmp(call.name, name) == 0; }));
}

int GLESRecorder::CountStateCalls() const
{
    return static_cast<int>(std::count_if(m_Calls.begin(), m_Calls.end(), [](const Call& call) { return call.IsStateCall(); }));
}

std::vector<std::string> GLESRecorder::GetRedundantCalls() const
{
    std::vector<std::string> texts;
    for (const Call& call : m_Calls)
    {
        if (call.redundant)
            texts.push_back(call.Text());
    }
    return texts;
}

void GLESRecorder::ForgetState()
{
    m_State.clear();
    m_ActiveUnit.clear();
    m_ClientUnit.clear();
    m_VertexArray.clear();
}

void GLESRecorder::ForgetSlots(const std::string& prefix)
{
    auto it = m_State.lower_bound(prefix);
    while (it != m_State.end() && it->first.compare(0, prefix.size(), prefix) == 0)
        it = m_State.erase(it);
}

void GLESRecorder::Record(const char* name, GLCallKind kind, const Arguments& arguments)
{
    const bool redundant = UpdateState(name, kind, arguments);
    m_Calls.push_back(Call { name, arguments.text, kind, redundant });
}

bool GLESRecorder::UpdateState(const char* name, GLCallKind kind, const Arguments& arguments)
{
    for (const DeletionRule& rule : kDeletionRules)
    {
        if (std::strcmp(name, rule.deletion) == 0)
            ForgetSlots(std::string(rule.binding) + " ");
    }
    // A deleted vertex array object's name may come back as a new object
    // with every array off: forget what was known of any object's arrays.
    if (std::strcmp(name, "glDeleteVertexArraysOES") == 0)
    {
        for (auto it = m_State.lower_bound("client vao"); it != m_State.end() && it->first.rfind("client vao", 0) == 0;)
            it = it->first.rfind("client vao ", 0) == 0 ? std::next(it) : m_State.erase(it);
    }
    if (kind < kGLSet)
        return false;

    const std::vector<std::string>& values = arguments.values;
    std::string slot;
    std::string value;
    switch (kind)
    {
    case kGLEnable:
    case kGLDisable:
        slot = "enable " + values[0];
        if (values[0] == std::to_string(GL_TEXTURE_2D))
            slot += " @" + m_ActiveUnit;
        value = kind == kGLEnable ? "1" : "0";
        break;
    case kGLClientEnable:
    case kGLClientDisable:
        // Client arrays belong to the bound vertex array object.
        slot = "client vao" + m_VertexArray + " " + values[0];
        if (values[0] == std::to_string(GL_TEXTURE_COORD_ARRAY))
            slot += " @" + m_ClientUnit;
        value = kind == kGLClientEnable ? "1" : "0";
        break;
    default:
    {
        const size_t keyCount = kind == kGLSet ? 0 : (kind == kGLSetBy1 || kind == kGLSetBy1OnUnit) ? 1 : 2;
        slot = std::string(name) + " ";
        for (size_t i = 0; i < values.size(); ++i)
            (i < keyCount ? slot : value) += values[i] + " ";
        if (kind == kGLSetBy1OnUnit || kind == kGLSetBy2OnUnit)
            slot += "@" + m_ActiveUnit;
        break;
    }
    }

    if (std::strcmp(name, "glActiveTexture") == 0)
        m_ActiveUnit = values[0];
    else if (std::strcmp(name, "glBindVertexArrayOES") == 0)
        m_VertexArray = values[0] == "0" ? "" : values[0];
    else if (std::strcmp(name, "glClientActiveTexture") == 0)
        m_ClientUnit = values[0];

    // Values passed through pointers are not seen: the state becomes unknown.
    if (arguments.hasPointer)
    {
        m_State.erase(slot);
        return false;
    }
    auto known = m_State.find(slot);
    const bool redundant = known != m_State.end() && known->second == value;
    // Binding the framebuffer target binds the read and draw targets too, and
    // the other way round: what was known of any framebuffer target is void.
    if (std::strcmp(name, "glBindFramebufferOES") == 0)
        ForgetSlots("glBindFramebufferOES ");
    m_State[slot] = value;
    return redundant;
}
