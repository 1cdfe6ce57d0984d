#pragma once

// The recording layer under the graphics device, for tests: while a recorder
// lives, every call through gGL is written down with its arguments and then
// passed on to what gGL held before (the GL library), or to a replacement a
// test puts into Next () to fake the driver (an extension string, a limit).
//
// The recorder also mirrors the GL state that the recorded calls set, so it
// can tell a redundant state call (one that sets a value GL already has, as
// far as the calls it saw show) from a needed one. What it cannot follow it
// does not judge: state set through pointers (glLightfv) and everything set
// before it was installed counts as unknown, and state relative to another
// binding (texture parameters, matrices) is recorded as an action.
//
// One recorder at a time; main thread only.

#include "Runtime/GfxDevice/opengles/GLESFunctions.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

class GLESRecorder
{
public:
    struct Call
    {
        const char* name;
        std::string arguments; // "0, 0, 64, 64": integers in decimal, floats exact, pointers "ptr"
        GLCallKind kind;
        bool redundant;

        std::string Text() const { return std::string(name) + "(" + arguments + ")"; }
        bool IsStateCall() const { return kind >= kGLSet; }
    };

    GLESRecorder();
    ~GLESRecorder();
    GLESRecorder(const GLESRecorder&) = delete;
    GLESRecorder& operator=(const GLESRecorder&) = delete;

    // Where recorded calls go on to; replace entries to fake the driver.
    GLESFunctions& Next() { return m_Next; }

    const std::vector<Call>& GetCalls() const { return m_Calls; }
    // Every call as Text (), in order.
    std::vector<std::string> GetTexts() const;
    int Count(const char* name) const;
    int CountStateCalls() const;
    std::vector<std::string> GetRedundantCalls() const;

    // Forgets the recorded calls but keeps the mirrored state, so redundancy
    // is still judged across the cut (two frames recorded one after another).
    void Clear() { m_Calls.clear(); }
    // Forgets the mirrored state as well: everything is unknown again.
    void ForgetState();

    // The text a call with these arguments is recorded as:
    // Text ("glViewport", 0, 0, 64, 64) == "glViewport(0, 0, 64, 64)".
    template<class... Args>
    static std::string Text(const char* name, Args... args)
    {
        return std::string(name) + "(" + FormatArguments(args...).text + ")";
    }

    // The recording trampolines' entry.
    struct Arguments
    {
        std::string text;
        std::vector<std::string> values;
        bool hasPointer = false;
    };
    template<class... Args>
    static Arguments FormatArguments(Args... args)
    {
        Arguments result;
        (Append(result, args), ...);
        for (size_t i = 0; i < result.values.size(); ++i)
            result.text += (i ? ", " : "") + result.values[i];
        return result;
    }
    void Record(const char* name, GLCallKind kind, const Arguments& arguments);

private:
    template<class T>
    static void Append(Arguments& out, T value)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            out.values.push_back("ptr");
            out.hasPointer = true;
        }
        else if constexpr (std::is_floating_point_v<T>)
            out.values.push_back(FormatFloat(value));
        else if constexpr (std::is_unsigned_v<T>)
            out.values.push_back(std::to_string(static_cast<unsigned long long>(value)));
        else
            out.values.push_back(std::to_string(static_cast<long long>(value)));
    }
    static std::string FormatFloat(double value);
    bool UpdateState(const char* name, GLCallKind kind, const Arguments& arguments);
    void ForgetSlots(const std::string& prefix);

    GLESFunctions m_Previous;
    GLESFunctions m_Next;
    std::vector<Call> m_Calls;
    // Mirrored state: slot (function and the arguments naming the state) to value.
    std::map<std::string, std::string> m_State;
    std::string m_ActiveUnit;
    std::string m_ClientUnit;
    std::string m_VertexArray; // "" for none (0)
};
