/*
 * Collects messages from other threads and turns them into script calls on the main thread.
 * PushText packs plain texts into one shared character buffer, while Push keeps whole message
 * objects in a second list; m_Entries records the common posting order and where to find each
 * message. SendMessage walks the entries, looks up the target, converts the argument to a managed
 * object and calls the script, then empties all three containers. The queue's mutex guards those
 * containers together, because an entry is only meaningful with the storage it points into.
 */
#include "Runtime/Misc/Player/ScriptMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/GameObjectBindings.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Copies length bytes and adds the terminator itself, so text need not be terminated. The block
// comes from malloc and belongs to the caller, which has to release it with free.
char* CopyText(const char* text, int length)
{
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

// Arrays nest at most this deep when they become managed objects.
const int kMaxArgumentDepth = 10;
// Counts the conversions now on the stack. It is a plain global without a lock, which is why
// conversion has to stay on the main thread.
int gConversionDepth = 0;

Window* gMainWindow = nullptr;
} // namespace

// ---- CountedString ----

CountedString::CountedString(const char* text)
{
    // Null keeps the null buffer, whereas "" goes on to get a one-byte buffer holding only the
    // terminator. GetText returns "" for both.
    if (text == nullptr)
        return;
    m_Length = static_cast<int>(std::strlen(text));
    m_Data = CopyText(text, m_Length);
}

CountedString::CountedString(const CountedString& other) : m_Length(other.m_Length)
{
    if (other.m_Length > 0)
        m_Data = CopyText(other.m_Data, other.m_Length);
}

CountedString::CountedString(CountedString&& other) noexcept : m_Length(other.m_Length), m_Data(other.m_Data)
{
    // The source gives up the buffer, so that only one destructor frees it.
    other.m_Length = 0;
    other.m_Data = nullptr;
}

CountedString& CountedString::operator=(const CountedString& other)
{
    if (this != &other)
    {
        // The copy is complete before the move assignment frees the old buffer.
        CountedString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CountedString& CountedString::operator=(CountedString&& other) noexcept
{
    // Without this test a self-move would free the buffer and then lose it.
    if (this != &other)
    {
        std::free(m_Data);
        m_Length = other.m_Length;
        m_Data = other.m_Data;
        other.m_Length = 0;
        other.m_Data = nullptr;
    }
    return *this;
}

CountedString::~CountedString()
{
    std::free(m_Data);
}

// The kind is kString even for null text, so a null argument reaches the script as an empty string
// rather than a null object.
ScriptMessageArgument::ScriptMessageArgument(const char* text)
    : kind(kString)
    , intValue(-1)
    , floatValue(-1.0f)
    , stringValue(text)
{
}

// ---- The queue ----

void ScriptMessageQueue::Push(ScriptMessage message)
{
    Mutex::AutoLock lock(m_Mutex);
    // The size before the append is the index the message is about to get. Both appends happen
    // under one lock, so no other thread can slip in between and break that match.
    m_Entries.push_back(Entry { 0, 0, 0, 0, static_cast<std::int32_t>(m_Others.size()) });
    m_Others.push_back(std::move(message));
}

void ScriptMessageQueue::PushText(const char* objectName, const char* methodName, const char* argument)
{
    const size_t objectLength = objectName != nullptr ? std::strlen(objectName) : 0;
    const size_t methodLength = methodName != nullptr ? std::strlen(methodName) : 0;
    const size_t argumentLength = argument != nullptr ? std::strlen(argument) : 0;
    // Texts too long for an entry's lengths take the general form.
    constexpr size_t kLongest = INT32_MAX;
    if (objectLength > kLongest || methodLength > kLongest || argumentLength > kLongest)
    {
        ScriptMessage message;
        message.objectName = CountedString(objectName);
        message.methodName = CountedString(methodName);
        message.argument = ScriptMessageArgument(argument);
        // Push takes the lock itself, so this branch runs before PushText locks.
        Push(std::move(message));
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    // The start is stored as an offset because later growth can move the buffer. Posting "Store",
    // "OnPaid" and "ok" into an empty queue adds 13 bytes: the names start at 0 and 5, the
    // argument at 11, and the next message at 13.
    const size_t start = m_Texts.size();
    m_Texts.resize(start + objectLength + methodLength + argumentLength);
    char* texts = m_Texts.data() + start;
    // An empty text may be a null pointer, which memcpy does not accept even for zero bytes.
    if (objectLength != 0)
        std::memcpy(texts, objectName, objectLength);
    if (methodLength != 0)
        std::memcpy(texts + objectLength, methodName, methodLength);
    if (argumentLength != 0)
        std::memcpy(texts + objectLength + methodLength, argument, argumentLength);
    m_Entries.push_back(Entry { start, static_cast<std::uint32_t>(objectLength), static_cast<std::uint32_t>(methodLength),
                                static_cast<std::uint32_t>(argumentLength), -1 });
}

size_t ScriptMessageQueue::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.size();
}

ScriptMessageQueue& GetScriptMessageQueue()
{
    // Thread-safe on first use; never destroyed, so a thread that posts
    // while the process exits finds it still there.
    static ScriptMessageQueue* s_Queue = new ScriptMessageQueue();
    return *s_Queue;
}

void PostScriptMessage(const char* objectName, const char* methodName, const char* argument)
{
    GetScriptMessageQueue().PushText(objectName, methodName, argument);
}

void SendMessage(ScriptMessageQueue& queue)
{
    // Scripts run while this lock is held, so a script that posts locks the same mutex again on
    // the same thread; delivery depends on Mutex allowing that. Other threads that post wait until
    // the pass ends.
    Mutex::AutoLock lock(queue.m_Mutex);
    // A script may post while it runs: the count is read again for every
    // message, and nothing is held across a delivery but indices (the
    // texts and messages may move as they grow).
    for (size_t i = 0; i < queue.m_Entries.size(); ++i)
    {
        const ScriptMessageQueue::Entry entry = queue.m_Entries[i];
        // The names are copied out because the console message after delivery still needs them,
        // when the shared buffer may have moved. The copies also supply the terminators that
        // m_Texts lacks.
        std::string objectName;
        std::string methodName;
        if (entry.other >= 0)
        {
            const ScriptMessage& message = queue.m_Others[static_cast<size_t>(entry.other)];
            objectName = message.objectName.GetText();
            methodName = message.methodName.GetText();
        }
        else
        {
            const char* texts = queue.m_Texts.data() + entry.textStart;
            objectName.assign(texts, entry.objectLength);
            methodName.assign(texts + entry.objectLength, entry.methodLength);
        }
        // The target is looked up at delivery, not at posting, so an object created in between can
        // still receive the message.
        Transform* transform = FindActiveTransformWithPath(objectName.c_str());
        if (transform == nullptr)
        {
            ConsolePrintf("SendMessage: object %s not found!\n", objectName.c_str());
            continue;
        }
        MonoObject* argument = nullptr;
        if (entry.other >= 0)
            argument = ScriptMessageArgumentToScriptObject(queue.m_Others[static_cast<size_t>(entry.other)].argument);
        else
        {
            // The argument lies behind both names; with name lengths 5 and 6 it starts 11 bytes
            // after textStart.
            const std::string text(queue.m_Texts.data() + entry.textStart + entry.objectLength + entry.methodLength, entry.argumentLength);
            argument = reinterpret_cast<MonoObject*>(CStringToScriptString(text.c_str()));
        }
        if (!ScriptingSendMessage(transform->GetGameObject(), methodName.c_str(), argument))
            ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", objectName.c_str(), methodName.c_str());
    }
    // The three are emptied together, since entries hold offsets into m_Texts and indices into
    // m_Others.
    queue.m_Entries.clear();
    queue.m_Texts.clear();
    queue.m_Others.clear();
}

MonoObject* ScriptMessageArgumentToScriptObject(const ScriptMessageArgument& argument)
{
    // The destructor lowers the count on every return path, including the early ones below.
    struct DepthScope
    {
        DepthScope() { ++gConversionDepth; }
        ~DepthScope() { --gConversionDepth; }
    } depth;
    // The outermost call counts as 1, so the eleventh nested call returns null whatever its kind:
    // an int inside ten nested arrays becomes a null element.
    if (gConversionDepth > kMaxArgumentDepth)
        return nullptr;

    MonoDomain* domain = mono_domain_get();
    if (domain == nullptr)
        return nullptr;
    switch (argument.kind)
    {
    case ScriptMessageArgument::kInt:
    {
        // A boxed value is created first and then filled through the pointer to its payload.
        MonoObject* boxed = mono_object_new(domain, mono_get_int32_class());
        *static_cast<int*>(mono_object_unbox(boxed)) = argument.intValue;
        return boxed;
    }
    case ScriptMessageArgument::kFloat:
    {
        MonoObject* boxed = mono_object_new(domain, mono_get_single_class());
        *static_cast<float*>(mono_object_unbox(boxed)) = argument.floatValue;
        return boxed;
    }
    case ScriptMessageArgument::kString:
        return reinterpret_cast<MonoObject*>(CStringToScriptString(argument.stringValue.GetText()));
    case ScriptMessageArgument::kArray:
    {
        const uintptr_t count = argument.array.size();
        MonoArray* array = mono_array_new(domain, mono_get_object_class(), count);
        // Each element is converted by a nested call, which raises the depth count. The setref
        // form is needed so that the garbage collector learns of the stored reference.
        for (uintptr_t i = 0; i < count; ++i)
            mono_array_setref(array, i, ScriptMessageArgumentToScriptObject(argument.array[i]));
        return reinterpret_cast<MonoObject*>(array);
    }
    // kNone and unknown kinds end here, and the script method is then sent a null argument.
    default:
        return nullptr;
    }
}

Window* GetMainWindow()
{
    return gMainWindow;
}

void SetMainWindow(Window* window)
{
    // Only the pointer is kept, with no ownership, so the window code has to set null when the
    // window goes away.
    gMainWindow = window;
}
