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

#include <cstdint>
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
    // The same for a message whose argument is a string (the texts are
    // copied; null is empty): the form every store plug-in posts, which
    // allocates nothing once the queue has held as much before.
    void PushText(const char* objectName, const char* methodName, const char* argument);

    // The messages waiting, under the queue's lock (tests).
    size_t GetCount();

private:
    friend void SendMessage(ScriptMessageQueue& queue);

    // A message in posting order: its three texts one after another in
    // m_Texts, without terminators, or (other >= 0) its place in m_Others.
    struct Entry
    {
        size_t textStart;
        std::uint32_t objectLength;
        std::uint32_t methodLength;
        std::uint32_t argumentLength;
        std::int32_t other;
    };

    Mutex m_Mutex;
    // All three keep their capacity when emptied, so a steady stream of
    // posts is copied into memory already there, under the lock, instead of
    // taking three blocks from the heap for every message.
    std::vector<Entry> m_Entries;
    std::vector<char> m_Texts;
    std::vector<ScriptMessage> m_Others;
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
