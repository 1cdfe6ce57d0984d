#include "Runtime/GUI/GUIManager.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{
GUIManager* gGUIManager = nullptr;
// Counted across managers, so a new manager never repeats an old number.
int gPassSerial = 0;

char* Duplicate(const char* text)
{
    return text ? strdup(text) : nullptr;
}

const CommonScriptingClasses* GetCommon()
{
    MonoManager* mono = GetMonoManagerPtr();
    return mono != nullptr ? &mono->GetCommonClasses() : nullptr;
}

// The part of an event the managed Event mirrors: everything before the
// command name, which stays native.
size_t MirroredEventBytes(const GUIEvent& event)
{
    return static_cast<size_t>(reinterpret_cast<const char*>(&event.keyCode) - reinterpret_cast<const char*>(&event)) + sizeof(event.keyCode);
}
} // namespace

GUIEvent::GUIEvent(const GUIEvent& other)
    : type(other.type)
    , mousePosition(other.mousePosition)
    , delta(other.delta)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , commandName(Duplicate(other.commandName))
{
}

GUIEvent& GUIEvent::operator=(const GUIEvent& other)
{
    if (this != &other)
    {
        type = other.type;
        mousePosition = other.mousePosition;
        delta = other.delta;
        button = other.button;
        modifiers = other.modifiers;
        pressure = other.pressure;
        clickCount = other.clickCount;
        character = other.character;
        keyCode = other.keyCode;
        SetCommandName(other.commandName);
    }
    return *this;
}

GUIEvent::~GUIEvent()
{
    std::free(commandName);
}

void GUIEvent::SetCommandName(const char* name)
{
    char* copy = Duplicate(name);
    std::free(commandName);
    commandName = copy;
}

MonoObject* GUIEventToScriptObject(const GUIEvent& event)
{
    MonoManager* mono = GetMonoManagerPtr();
    MonoVTable* vtable = mono != nullptr ? mono->GetGUIEventVTable() : nullptr;
    MonoObject* managed = vtable != nullptr ? mono_object_new_specific(vtable) : nullptr;
    if (managed != nullptr)
        std::memcpy(reinterpret_cast<char*>(managed) + sizeof(MonoObject), &event, MirroredEventBytes(event));
    return managed;
}

GUIEvent* GUIEventOf(MonoObject* managedEvent)
{
    return managedEvent != nullptr ? reinterpret_cast<GUIEvent*>(reinterpret_cast<char*>(managedEvent) + sizeof(MonoObject)) : nullptr;
}

// ---- The manager ----

void GUIManager::QueueEvent(const GUIEvent& event)
{
    if (event.type == GUIEvent::kMouseMove)
    {
        m_CurrentEvent = event;
        return;
    }
    if (event.type == GUIEvent::kIgnore)
        return;
    if (event.type == GUIEvent::kMouseDown || event.type == GUIEvent::kMouseUp || event.type == GUIEvent::kKeyDown)
    {
        if (TimeManager* time = GetTimeManagerPtr())
            m_LastInputEventTime = static_cast<float>(time->GetRealtime());
    }
    m_CurrentEvent = event;
    m_Queue.push_back(event);
}

void GUIManager::ProcessQueuedEvents()
{
    while (!m_Queue.empty())
    {
        DoGUIEvent(m_Queue.front(), true);
        m_Queue.pop_front();
    }
}

void GUIManager::Repaint()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    GUIEvent repaint(m_CurrentEvent);
    repaint.type = GUIEvent::kRepaint;
    DoGUIEvent(repaint, false);
}

bool GUIManager::CurrentScriptHasKeyboardFocus() const
{
    return m_CurrentBehaviour != nullptr && m_KeyboardFocusInstanceID == m_CurrentBehaviour->GetInstanceID();
}

bool GUIManager::DoWindows(GUIEvent& event)
{
    const CommonScriptingClasses* common = GetCommon();
    MonoObject* managedEvent = GUIEventToScriptObject(event);
    if (common == nullptr || managedEvent == nullptr)
        return false;
    MonoObject* windows = GetGUIGlobalState().windowsIDListHandle != 0 ? mono_gchandle_get_target(GetGUIGlobalState().windowsIDListHandle) : nullptr;
    if (common->beginGUI != nullptr)
    {
        int skinMode = 0;
        int instanceID = 0;
        MonoBoolean layout = 1;
        void* args[] = { managedEvent, &skinMode, &instanceID, &layout, windows };
        CallStaticScriptMethod(common->beginGUI, args);
    }
    if (common->beginWindows != nullptr)
    {
        int skinMode = 0;
        int last = 0;
        void* args[] = { managedEvent, &skinMode, windows, &last };
        CallStaticScriptMethod(common->beginWindows, args);
    }
    return GUIEventOf(managedEvent)->type == GUIEvent::kUsed;
}

bool GUIManager::HandleBehaviour(const OrderedBehaviour& record, GUIEvent& event, bool windows)
{
    // Another behaviour's GUI may have destroyed this one.
    if (Object::IDToPointer(record.instanceID) != record.behaviour)
        return false;
    m_CurrentBehaviour = record.behaviour;
    return record.behaviour->DoGUI(event, 1, 1, windows ? 1 : 0, 0);
}

int GUIManager::GetPassSerial() const
{
    return gPassSerial;
}

bool GUIManager::DoGUIEvent(GUIEvent& event, bool frontToBack)
{
    gPassSerial = gPassSerial == INT_MAX ? 1 : gPassSerial + 1;
    if (m_GUIBehaviours.empty())
    {
        m_MouseUsed = false;
        return false;
    }
    const CommonScriptingClasses* common = GetCommon();

    const int savedType = event.type;
    int tabDirection = 0;
    if (event.type == GUIEvent::kKeyDown && (event.keyCode == 9 || event.keyCode == 25))
    {
        tabDirection = (event.modifiers & 1) != 0 ? -1 : 1;
        if (common != nullptr && common->beginTabControlSearch != nullptr)
            CallStaticScriptMethod(common->beginTabControlSearch, nullptr);
    }

    // A behaviour added while the walk runs waits for the next pass; one
    // removed before its turn leaves the cursor and is skipped.
    m_LayoutIDs.clear();
    m_LayoutIDs.reserve(m_GUIBehaviours.size());
    List<MonoBehaviour> cursor;
    cursor.splice(cursor.end(), m_GUIBehaviours);
    while (!cursor.empty())
    {
        ListNode<MonoBehaviour>& node = cursor.front();
        m_GUIBehaviours.push_back(node);
        MonoBehaviour& behaviour = *node;
        if (behaviour.GetUseGUILayout())
            m_LayoutIDs.push_back(behaviour.GetInstanceID());
        else
        {
            m_Depth = 1;
            m_CurrentBehaviour = &behaviour;
            behaviour.DoGUI(event, 0, 0, 0, 0);
        }
    }

    bool used = false;
    if (!m_LayoutIDs.empty())
    {
        // Layout: every layout behaviour once, and the depth each sets.
        event.type = GUIEvent::kLayout;
        DoWindows(event);
        m_OrderedBehaviours.clear();
        for (size_t i = 0; i < m_LayoutIDs.size(); ++i)
        {
            MonoBehaviour* behaviour = AsMonoBehaviour(Object::IDToPointer(m_LayoutIDs[i]));
            if (behaviour == nullptr)
                continue;
            m_Depth = 1;
            m_CurrentBehaviour = behaviour;
            const int instanceID = behaviour->GetInstanceID();
            behaviour->DoGUI(event, 1, 1, i + 1 == m_LayoutIDs.size() ? 1 : 0, 0);
            if (AsMonoBehaviour(Object::IDToPointer(instanceID)) == behaviour)
                m_OrderedBehaviours.push_back(OrderedBehaviour { m_Depth, behaviour, instanceID });
        }
        std::stable_sort(m_OrderedBehaviours.begin(), m_OrderedBehaviours.end(),
                         [](const OrderedBehaviour& a, const OrderedBehaviour& b) { return a.depth < b.depth; });

        // The keyboard focus stays with a behaviour that still draws GUI.
        bool focusKept = false;
        for (const OrderedBehaviour& record : m_OrderedBehaviours)
            focusKept |= record.instanceID == m_KeyboardFocusInstanceID && m_KeyboardFocusInstanceID != 0;
        if (!focusKept)
            m_KeyboardFocusInstanceID = m_OrderedBehaviours.empty() ? 0 : m_OrderedBehaviours.front().instanceID;

        event.type = savedType;
        const size_t count = m_OrderedBehaviours.size();
        if (frontToBack)
        {
            bool windowsDone = false;
            for (size_t i = 0; i < count && !used; ++i)
            {
                const OrderedBehaviour record = m_OrderedBehaviours[i];
                if (!windowsDone && (i + 1 == count || record.depth > 0))
                {
                    windowsDone = true;
                    if (DoWindows(event))
                    {
                        used = true;
                        break;
                    }
                    used = HandleBehaviour(record, event, true);
                }
                else
                    used = HandleBehaviour(record, event, false);
            }
            if (savedType == GUIEvent::kMouseDown)
            {
                if (!used && common != nullptr && common->internalSetKeyboardControl != nullptr)
                {
                    int none = 0;
                    void* args[] = { &none };
                    CallStaticScriptMethod(common->internalSetKeyboardControl, args);
                }
                m_MouseUsed = m_MouseUsed || used;
            }
            else if (savedType == GUIEvent::kMouseUp)
                m_MouseUsed = m_MouseUsed || used;
        }
        else
        {
            m_InRepaintPass = true;
            m_MouseUsed = false;
            DoWindows(event);
            bool windowsGiven = false;
            for (size_t back = count; back-- > 0;)
            {
                const bool last = back == 0;
                bool windows = false;
                if (!windowsGiven && (last || m_OrderedBehaviours[back - 1].depth <= 0))
                {
                    windows = true;
                    windowsGiven = true;
                }
                HandleBehaviour(m_OrderedBehaviours[back], event, windows);
            }
            m_InRepaintPass = false;
            used = false;
        }
    }

    if (tabDirection != 0 && !used && common != nullptr && common->endTabControlSearch != nullptr)
    {
        void* args[] = { &tabDirection };
        CallStaticScriptMethod(common->endTabControlSearch, args);
    }
    m_CurrentBehaviour = nullptr;
    return used;
}

void InitializeGUIManager()
{
    if (gGUIManager == nullptr)
        gGUIManager = new GUIManager();
}

void CleanupGUIManager()
{
    delete gGUIManager;
    gGUIManager = nullptr;
}

GUIManager* GetGUIManagerState()
{
    return gGUIManager;
}
