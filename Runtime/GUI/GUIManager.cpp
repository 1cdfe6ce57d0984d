#include "Runtime/GUI/GUIManager.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Input/InputManager.h"

#include <cstdlib>
#include <cstring>

namespace
{
GUIManager* gGUIManager = nullptr;

char* Duplicate(const char* text)
{
    return text ? strdup(text) : nullptr;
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

void GUIManager::DispatchQueuedEvents()
{
    m_Queue.clear();
}

void GUIManager::Repaint()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
}

void QueueGUIEvent(GUIManager& gui, const GUIEvent& event)
{
    if (event.type == GUIEvent::kMouseMove)
    {
        gui.m_CurrentEvent = event;
        return;
    }
    if (event.type == GUIEvent::kIgnore)
        return;
    if (event.type == GUIEvent::kMouseDown || event.type == GUIEvent::kMouseUp || event.type == GUIEvent::kKeyDown)
    {
        if (TimeManager* time = GetTimeManagerPtr())
            gui.m_LastInputEventTime = static_cast<float>(time->GetRealtime());
    }
    gui.m_CurrentEvent = event;
    gui.m_Queue.push_back(event);
}

void CreateGUIManager()
{
    if (gGUIManager == nullptr)
        gGUIManager = new GUIManager();
}

void DestroyGUIManager()
{
    delete gGUIManager;
    gGUIManager = nullptr;
}

GUIManager* GetGUIManagerPtr()
{
    return gGUIManager;
}
