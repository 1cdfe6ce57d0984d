#pragma once

// A coroutine: a script method that returns an enumerator, stepped by the
// engine. Each step calls the enumerator's MoveNext; the value it then holds
// (Current) says when the next step comes: null in the next frame after the
// update behaviours, a WaitForSeconds after that many seconds, a
// WaitForFixedUpdate after the next fixed step's behaviours, a
// WaitForEndOfFrame after rendering, another coroutine when that one has
// finished, a web request (WWW) once it is done, an asynchronous operation
// when it completes, the on-screen keyboard when it is active. Continuations go through the delayed-call
// manager on the owning script behaviour, so destroying the behaviour drops
// them.
//
// A record lives while something holds a reference to it: its creation, each
// scheduled continuation or wait, the coroutine that waits for it (that
// reference is on the waiting record), and a step in progress. A record that a
// managed Coroutine object points to outlives its last reference until that
// object is finalized; the finalizer's release runs on the main thread through
// the main-thread release queue (Runtime/Mono/MainThreadReleaseQueue.h).
//
// The script behaviour's side (starting, stopping, the list of its running
// coroutines) is in MonoBehaviour.h; its code is in Coroutine.cpp.
//
// Main thread only, except ScheduleReleaseFromScript.

#include "Runtime/Utilities/LinkedList.h"

#include <mono/metadata/object.h>

#include <cstddef>
#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    // The object the coroutine method returned, kept alive by a pinned handle
    // while the record exists.
    MonoObject* m_CoroutineEnumerator = nullptr;
    std::uint32_t m_CoroutineEnumeratorGCHandle = 0;
    // Null when the coroutine was started from an enumerator object.
    MonoMethod* m_CoroutineMethod = nullptr;
    MonoMethod* m_MoveNext = nullptr;
    MonoMethod* m_Current = nullptr;
    // Direct entries of the three methods, or null (then the runtime's invoke).
    void* m_CompiledMethod = nullptr;
    void* m_CompiledMoveNext = nullptr;
    void* m_CompiledCurrent = nullptr;
    // Where Current's getter reads its value in the enumerator, when that
    // read is all it does (GetReturnedFieldOffset); -1: Current is called.
    int m_CurrentFieldOffset = -1;
    // The behaviour that runs it; null once stopped.
    MonoBehaviour* m_Behaviour = nullptr;
    int m_RefCount = 0;
    // A managed Coroutine object holds this record's address.
    bool m_IsReferencedByMono = false;
    // Set when the reference count reached zero.
    bool m_DoneRunning = false;
    // The one coroutine that waits for this one to finish.
    Coroutine* m_ContinueWhenFinished = nullptr;
    // The coroutine this one waits for.
    Coroutine* m_WaitingFor = nullptr;
    // The operation this one waits for, retained while it does.
    AsyncOperation* m_AsyncOperation = nullptr;
    // Membership in the owner's list of running coroutines.
    ListNode<Coroutine> m_Node;
    // Membership in the list of every record, kept for the records that only
    // a managed object still holds.
    ListNode<Coroutine> m_RecordNode;
    // Creation order, from 1, across the process: tells the records made
    // after some point from older ones that wait for their finalizers.
    std::uint64_t m_Serial = 0;

    Coroutine() : m_Node(this), m_RecordNode(this) {}
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // One step: MoveNext, then the continuation its Current asks for. An
    // exception from either ends the coroutine after being logged.
    static void Run(Coroutine* coroutine);
    // The delayed call of a continuation: steps the coroutine when object is
    // its owner, else logs "Coroutine continue failure".
    static void ContinueCallback(Object* object, void* coroutine);
    // Drops one reference (the clean-up of every continuation and wait). At
    // zero the record is done: a waiter is released without resuming, the
    // links and the owner's list are left, an awaited operation is let go;
    // then the record is freed unless a managed Coroutine points to it.
    static void Release(void* coroutine);
    // The managed Coroutine's finalizer, run on the main thread: the record
    // is freed now when nothing else holds it, else once the last reference goes.
    static void ReleaseFromScript(Coroutine* coroutine);
    // Any thread (the managed runtime's finalizer thread): queues
    // ReleaseFromScript for the main thread's next run of its queue.
    static void ScheduleReleaseFromScript(Coroutine* coroutine);

    // What a coroutine that yields an on-screen keyboard asks of the
    // keyboard, which sits above the scripting bridge
    // (Runtime/Misc/Player/KeyboardDelegate.h): the keyboard installs its
    // table as its delegate is made and it stays for the process. Main thread.
    typedef bool KeyboardIsActive(void* keyboard);
    struct KeyboardHooks
    {
        // Whether the keyboard's native object is active. Without the table:
        // a yielded keyboard is waited for like any other value (the next
        // frame).
        KeyboardIsActive* isActive;
    };
    // The table must outlive its installation; null removes it.
    static void SetKeyboardHooks(const KeyboardHooks* hooks);
    // Takes one reference and checks, in every per-frame pass from the next
    // frame on, whether the keyboard is active; then the coroutine continues
    // and the check ends. Ending the check (also when the owner goes) releases
    // the reference.
    static void WaitForKeyboard(void* keyboard, KeyboardIsActive* isActive, Coroutine* coroutine);

    // The records that exist, running, done and waiting for their finalizer
    // alike.
    static size_t GetRecordCount();
    // The serial the next record will get.
    static std::uint64_t GetNextSerial();
    // Calls visit with every record that exists, oldest first; visit must
    // not start, stop or release coroutines.
    typedef void RecordVisitor(const Coroutine& record, void* userData);
    static void VisitRecords(RecordVisitor* visit, void* userData);
};
