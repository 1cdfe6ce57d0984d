#pragma once

// Messages from native code to scripts: native code that runs outside the
// script world (the store plug-ins, on any thread) posts the name of a game
// object, the name of a method and a string argument; once per frame the
// player loop delivers every posted message on the main thread, in posting
// order, to the scripts of the game object found by that name.
//
// Beside it the player's main window, which the window code sets and the
// on-screen keyboard reads (main thread).

#include "Runtime/Threads/Mutex.h"

#include <mono/metadata/object.h>

#include <vector>

class Window;

// An owned C string with its length. Made from null it is empty with a null
// buffer; made from a C string it holds a copy of it (also of ""); a copy of
// an empty one has a null buffer.
class CountedString
{
public:
    CountedString() = default;
    explicit CountedString(const char* text);
    CountedString(const CountedString& other);
    CountedString(CountedString&& other) noexcept;
    CountedString& operator=(const CountedString& other);
    CountedString& operator=(CountedString&& other) noexcept;
    ~CountedString();

    int GetLength() const { return m_Length; }
    // Null for an empty string without a buffer.
    const char* GetData() const { return m_Data; }
    // Never null.
    const char* GetText() const { return m_Data ? m_Data : ""; }

private:
    int m_Length = 0;
    char* m_Data = nullptr;
};

// The argument of a message: nothing, a number, a string or an array of
// arguments. Copies are deep.
struct ScriptMessageArgument
{
    enum Kind
    {
        kNone = 1,
        kInt = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5,
    };

    ScriptMessageArgument() = default;
    // A string argument (its number fields -1).
    explicit ScriptMessageArgument(const char* text);

    int kind = kNone;
    int intValue = 0;
    float floatValue = 0.0f;
    CountedString stringValue;
    std::vector<ScriptMessageArgument> array;
};

struct ScriptMessage
{
    CountedString objectName;
    CountedString methodName;
    ScriptMessageArgument argument;
};

class ScriptMessageQueue
{
public:
    // Any thread: appends the message after every message posted before it.
    void Push(ScriptMessage message);

    // The messages waiting, under the queue's lock (tests).
    size_t GetCount();

private:
    friend void SendMessage(ScriptMessageQueue& queue);

    Mutex m_Mutex;
    std::vector<ScriptMessage> m_Messages;
};

// The process's queue, made on first use (start-up makes it, before any other
// thread can post) and never destroyed. Any thread.
ScriptMessageQueue& GetScriptMessageQueue();

// Any thread: queues methodName(argument) for the scripts of the game object
// objectName (a path of names separated by '/'). Null names are empty.
void PostScriptMessage(const char* objectName, const char* methodName, const char* argument);

// Main thread, once per frame: delivers every queued message in posting
// order, each once, then empties the queue. A message for a game object that
// is not found, or that no script of it answers, is reported on the console
// and dropped. Holds the queue's lock throughout: a message that a script
// posts during delivery is delivered in the same pass, one that another
// thread posts meanwhile in the next.
void SendMessage(ScriptMessageQueue& queue);

// A new managed object for the argument: a boxed Int32 or Single, a string,
// an object array of the converted elements; null for kNone and for arrays
// nested more than ten deep. Main thread.
MonoObject* ScriptMessageArgumentToScriptObject(const ScriptMessageArgument& argument);

// The application's main window; null until the window code makes it and
// after it is gone. Main thread.
Window* GetMainWindow();
void SetMainWindow(Window* window);
