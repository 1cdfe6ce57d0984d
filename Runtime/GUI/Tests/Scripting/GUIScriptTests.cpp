// The GUI manager with script behaviours in the embedded runtime: every
// queued event and every repaint runs OnGUI, ordered by the depths the
// behaviours set in the layout pass; a used event stops the walk; a throwing
// OnGUI is logged and the next behaviour still runs; control IDs stay from
// pass to pass; styles measure through their native record.

#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <string>
#include <vector>

namespace
{
class GUIScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeGUIManager();
        ScriptingTest::TakeTrace();
    }
    void TearDown() override
    {
        ScriptingTest::DestroyAllObjects();
        CleanupGUIManager();
    }

    MonoBehaviour* NewTracer(const char* name, int depth = 0)
    {
        MonoBehaviour* tracer = ScriptingTest::AddScriptedGameObject(name, "GUITracer");
        SetField(tracer, "guiDepth", depth);
        return tracer;
    }
    template<class T>
    static void SetField(MonoBehaviour* behaviour, const char* name, T value)
    {
        MonoObject* instance = behaviour->GetInstance();
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
        ASSERT_NE(field, nullptr) << name;
        mono_field_set_value(instance, field, &value);
    }
    static void SetHints(MonoBehaviour* behaviour, std::initializer_list<int> hints)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), hints.size());
        int i = 0;
        for (int hint : hints)
            mono_array_set(array, int, i++, hint);
        // A reference field takes the object itself.
        MonoObject* instance = behaviour->GetInstance();
        mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "hints"), array);
    }
    static GUIEvent MouseEvent(int type, float x = 10.0f, float y = 20.0f)
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        return event;
    }
    GUIManager& GUI() { return *GetGUIManagerState(); }
};
} // namespace

TEST_F(GUIScriptTest, EventsAndRepaintsFollowTheDepths)
{
    NewTracer("Back", 5);
    NewTracer("Front", -1);
    GUI().QueueEvent(MouseEvent(GUIEvent::kMouseDown));
    GUI().ProcessQueuedEvents();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Back Layout", "Front Layout", "Front MouseDown", "Back MouseDown" }));
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Back Layout", "Front Layout", "Back Repaint", "Front Repaint" }));
    EXPECT_TRUE(GUI().GetQueuedEvents().empty());
}

TEST_F(GUIScriptTest, EqualDepthsKeepTheListOrder)
{
    NewTracer("First");
    NewTracer("Second");
    GUI().QueueEvent(MouseEvent(GUIEvent::kMouseUp));
    GUI().QueueEvent(MouseEvent(GUIEvent::kKeyDown));
    GUI().ProcessQueuedEvents();
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(),
              (std::vector<std::string> { "First Layout", "Second Layout", "First MouseUp", "Second MouseUp", "First Layout", "Second Layout",
                                          "First KeyDown", "Second KeyDown", "First Layout", "Second Layout", "Second Repaint", "First Repaint" }));
}

TEST_F(GUIScriptTest, AUsedEventStopsTheWalkAndMarksTheMouseUsed)
{
    MonoBehaviour* front = NewTracer("Front", -1);
    SetField<MonoBoolean>(front, "useMouseDown", 1);
    SetField<MonoBoolean>(front, "traceMouse", 1);
    NewTracer("Back", 1);
    GUI().QueueEvent(MouseEvent(GUIEvent::kMouseDown, 12.0f, 34.0f));
    GUI().ProcessQueuedEvents();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Front Layout", "Back Layout", "Front MouseDown 12,34" }));
    EXPECT_TRUE(GUI().GetMouseUsed());
    // The repaint rebuilds the flag: nobody claims the mouse there.
    GUI().Repaint();
    EXPECT_FALSE(GUI().GetMouseUsed());
}

TEST_F(GUIScriptTest, MouseClaimsCountOnlyInTheRepaint)
{
    ScriptingTest::AddScriptedGameObject("Claimer", "MouseClaimer");
    GUI().QueueEvent(MouseEvent(GUIEvent::kMouseUp));
    GUI().ProcessQueuedEvents();
    EXPECT_FALSE(GUI().GetMouseUsed());
    GUI().Repaint();
    EXPECT_TRUE(GUI().GetMouseUsed());
}

TEST_F(GUIScriptTest, AThrowingOnGUIIsLoggedAndTheNextStillRuns)
{
    MonoBehaviour* failing = NewTracer("Failing");
    SetField<MonoBoolean>(failing, "fail", 1);
    NewTracer("Next");
    ScriptingTest::LogCapture log;
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Failing Layout", "Next Layout", "Next Repaint", "Failing Repaint" }));
    EXPECT_EQ(log.Count("Failing failed"), 2);
    // The report's frames are the script's own, as for any script method:
    // the pass that called it leaves none.
    for (const ScriptingTest::LogCapture::Entry& entry : log.Entries())
    {
        EXPECT_NE(entry.stackTrace.find("GUITracer.OnGUI"), std::string::npos) << entry.stackTrace;
        EXPECT_EQ(entry.stackTrace.find("GUIUtility"), std::string::npos) << entry.stackTrace;
    }
}

// A reported exception ends its pass like any other end: neither the event
// nor the behaviour's control-ID list stays current, so the list of a
// behaviour destroyed before the next pass is not kept alive by the GUI.
TEST_F(GUIScriptTest, AThrowingOnGUILeavesNothingOfItsPassCurrent)
{
    NewTracer("Next");
    MonoBehaviour* failing = NewTracer("Failing", -1);
    SetField<MonoBoolean>(failing, "fail", 1);
    ScriptingTest::LogCapture log;
    GUI().Repaint();
    ASSERT_EQ(ScriptingTest::TakeTrace().back(), "Failing Repaint");
    ASSERT_EQ(log.Count("Failing failed"), 2);
    const auto staticValue = [](const char* className, const char* fieldName) -> MonoObject* {
        MonoClass* klass = ScriptingTest::Manager().GetEngineClass(className);
        MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, fieldName) : nullptr;
        EXPECT_NE(field, nullptr) << className << "." << fieldName;
        MonoObject* value = nullptr;
        if (field != nullptr)
            mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), field, &value);
        return value;
    };
    EXPECT_EQ(staticValue("GUIUtility", "s_CurrentIDList"), nullptr);
    EXPECT_EQ(staticValue("Event", "s_Current"), nullptr);
}

TEST_F(GUIScriptTest, ARebuiltInstanceRunsItsOwnOnGUI)
{
    MonoBehaviour* tracer = NewTracer("Rebuilt");
    GUI().Repaint();
    ScriptingTest::TakeTrace();
    // The old instance would throw; the new one, with its fields fresh, does not.
    SetField<MonoBoolean>(tracer, "fail", 1);
    tracer->RebuildScriptInstance(nullptr, ScriptingTest::Manager());
    ScriptingTest::LogCapture log;
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Rebuilt Layout", "Rebuilt Repaint" }));
    EXPECT_EQ(log.Count("failed"), 0);
}

TEST_F(GUIScriptTest, BehavioursWithoutLayoutRunOnceFirst)
{
    NewTracer("Laid");
    MonoBehaviour* plain = NewTracer("Plain");
    plain->SetUseGUILayout(false);
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Plain Repaint", "Laid Layout", "Laid Repaint" }));
}

TEST_F(GUIScriptTest, EveryPassStartsUntintedAndEnabled)
{
    MonoBehaviour* tinter = ScriptingTest::AddScriptedGameObject("Tinter", "TintingGUI");
    SetField<MonoBoolean>(tinter, "tint", 1);
    ScriptingTest::AddScriptedGameObject("Plain", "TintingGUI");
    for (int pass = 0; pass < 2; ++pass)
    {
        GUI().Repaint();
        EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Tinter 1,1 1 True", "Plain 1,1 1 True" })) << pass;
        // The engine's copy, which draws, is reset too.
        const GUIDrawingState& drawing = GetGUIDrawingState();
        EXPECT_EQ(drawing.color.g, 1.0f) << pass;
        EXPECT_EQ(drawing.backgroundColor.g, 1.0f) << pass;
        EXPECT_TRUE(drawing.enabled) << pass;
    }
}

TEST_F(GUIScriptTest, ControlIDsStayFromPassToPass)
{
    MonoBehaviour* tracer = NewTracer("Ids");
    SetHints(tracer, { 5, 7, 5 });
    GUI().Repaint();
    GUI().Repaint();
    const std::vector<std::string> trace = ScriptingTest::TakeTrace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[1].substr(0, 12), "Ids Repaint ");
    EXPECT_EQ(trace[1], trace[3]);
    EXPECT_NE(trace[1], "Ids Repaint 0 0 0");
}

TEST_F(GUIScriptTest, StylesMeasureThroughTheirNativeRecord)
{
    MonoMethod* size = ScriptingTest::ScriptMethod("GUIStyleChecks", "SizeWithPadding", 5);
    ASSERT_NE(size, nullptr);
    struct Case
    {
        int left, right, top, bottom;
        float fixedWidth;
        float x, y;
    };
    // Without a font an empty text has no line height: the padding alone.
    const Case cases[] = { { 1, 2, 3, 4, 0.0f, 3.0f, 7.0f }, { 5, 5, 0, 0, 40.0f, 40.0f, 0.0f } };
    for (Case c : cases)
    {
        void* args[] = { &c.left, &c.right, &c.top, &c.bottom, &c.fixedWidth };
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(size, nullptr, args, &exception);
        ASSERT_EQ(exception, nullptr);
        const float* xy = static_cast<const float*>(mono_object_unbox(result));
        EXPECT_FLOAT_EQ(xy[0], c.x) << c.left;
        EXPECT_FLOAT_EQ(xy[1], c.y) << c.left;
    }

    MonoMethod* release = ScriptingTest::ScriptMethod("GUIStyleChecks", "UseAfterRelease", 0);
    ASSERT_NE(release, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* answer = mono_runtime_invoke(release, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(answer));
    EXPECT_STREQ(text, "released");
    mono_free(text);
}
