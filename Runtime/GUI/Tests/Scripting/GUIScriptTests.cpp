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

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
void GUIProbe_Repaint()
{
    if (GUIManager* gui = GetGUIManagerState())
        gui->Repaint();
}

void GUIProbe_ReleaseInstance(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        static_cast<MonoBehaviour*>(object)->ReleaseScriptInstance();
}

class GUIScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            mono_add_internal_call("ScriptingTests.GUIProbe::Repaint", reinterpret_cast<const void*>(&GUIProbe_Repaint));
            mono_add_internal_call("ScriptingTests.GUIProbe::ReleaseInstance", reinterpret_cast<const void*>(&GUIProbe_ReleaseInstance));
            return true;
        }();
        (void)registered;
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
// behaviour destroyed before the next pass is not kept alive by the GUI, and
// a control called outside the GUI methods afterwards is refused rather
// than run against the dead pass's event and list.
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
    MonoObject* exception = nullptr;
    MonoObject* answer = mono_runtime_invoke(ScriptingTest::ScriptMethod("GUIPassChecks", "ControlOutsideAPass", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(answer));
    EXPECT_STREQ(text, "refused");
    mono_free(text);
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

// A behaviour without automatic layout gets its layout record only when it
// first asks for the current one; it must still be its own, never the record
// of the behaviour before it, and the same one in every pass.
TEST_F(GUIScriptTest, EveryBehaviourFindsItsOwnLayoutRecord)
{
    MonoBehaviour* first = ScriptingTest::AddScriptedGameObject("First", "LayoutRecordMarker");
    SetField(first, "width", 3);
    MonoBehaviour* second = ScriptingTest::AddScriptedGameObject("Second", "LayoutRecordMarker");
    SetField(second, "width", 5);
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "First", "Second" }));
    GUI().Repaint();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "First 3", "Second 5" }));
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

// ---- Behaviours without the GUI layout, whose passes run in batches once
// each behaviour's first pass has bound its GUI method ----

namespace
{
// BatchedGUI's actions.
enum BatchedAction
{
    kNone = 0,
    kDisable = 1,
    kDestroy = 2,
    kThrow = 3,
    kLayoutOn = 4,
    kEnable = 5,
    kNestedRepaint = 6,
    kDestroySelfAndThrow = 7,
    kReleaseAndNestedRepaint = 8,
};

class BatchedGUITest : public GUIScriptTest
{
protected:
    // Behaviours named by names, in the GUI list in that order, every pass bound.
    std::vector<MonoBehaviour*> MakeBound(std::initializer_list<const char*> names)
    {
        std::vector<MonoBehaviour*> made;
        for (const char* name : names)
            made.push_back(ScriptingTest::AddScriptedGameObject(name, "BatchedGUI"));
        GUI().Repaint();
        ScriptingTest::TakeTrace();
        return made;
    }
    static void SetAction(MonoBehaviour* behaviour, int action, MonoBehaviour* target = nullptr)
    {
        SetField(behaviour, "action", action);
        if (target != nullptr)
        {
            MonoObject* instance = behaviour->GetInstance();
            mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "target"), target->GetInstance());
        }
    }
    std::vector<std::string> RepaintTrace()
    {
        GUI().Repaint();
        return ScriptingTest::TakeTrace();
    }
};

typedef std::vector<std::string> Trace;
} // namespace

// What the first behaviour's GUI does to the last one shows in the same
// pass as it would with a call into the runtime per behaviour, and the
// pass goes on past a throw.
TEST_F(BatchedGUITest, AnEarlierGUIChangesALaterBehaviourWithinThePass)
{
    struct Case
    {
        const char* name;
        int action;
        Trace pass;
        Trace next;
        int failures;
    };
    const Case cases[] = {
        { "nothing", kNone, { "A Repaint", "B Repaint", "C Repaint" }, { "A Repaint", "B Repaint", "C Repaint" }, 0 },
        { "disable", kDisable, { "A Repaint", "B Repaint" }, { "A Repaint", "B Repaint" }, 0 },
        { "destroy", kDestroy, { "A Repaint", "B Repaint" }, { "A Repaint", "B Repaint" }, 0 },
        { "throw", kThrow, { "A Repaint", "B Repaint", "C Repaint" }, { "A Repaint", "B Repaint", "C Repaint" }, 1 },
        // Turned on before its turn, the layout takes it into the layout passes.
        { "layout on", kLayoutOn, { "A Repaint", "B Repaint", "C Layout", "C Repaint" }, { "A Repaint", "B Repaint", "C Layout", "C Repaint" }, 0 },
    };
    for (const Case& c : cases)
    {
        const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B", "C" });
        SetAction(made[0], c.action, made[2]);
        ScriptingTest::LogCapture log;
        EXPECT_EQ(RepaintTrace(), c.pass) << c.name;
        SetAction(made[0], kNone);
        EXPECT_EQ(RepaintTrace(), c.next) << c.name;
        EXPECT_EQ(log.Count("A failed"), c.failures) << c.name;
        for (const ScriptingTest::LogCapture::Entry& entry : log.Entries())
        {
            EXPECT_NE(entry.stackTrace.find("BatchedGUI.OnGUI"), std::string::npos) << c.name << ": " << entry.message;
            EXPECT_EQ(entry.stackTrace.find("GUIUtility"), std::string::npos) << c.name << ": " << entry.stackTrace;
        }
        ScriptingTest::DestroyAllObjects();
    }
}

TEST_F(BatchedGUITest, AThrowInTheMiddleIsReportedOnceAndTheRestRun)
{
    const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B", "C", "D" });
    SetAction(made[1], kThrow);
    ScriptingTest::LogCapture log;
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "C Repaint", "D Repaint" })) << pass;
    EXPECT_EQ(log.Count("B failed"), 2);
    EXPECT_EQ(log.Entries().size(), 2u);
}

// A GUI method that destroys its own behaviour and then throws: what is
// left of the pass reads nothing of the behaviour, the throw is reported
// once and the next behaviour runs.
TEST_F(BatchedGUITest, AGUIThatDestroysItsOwnBehaviourAndThrowsIsReportedOnce)
{
    struct Case
    {
        const char* name;
        bool layout;
        Trace pass;
    };
    const Case cases[] = {
        { "batched", false, { "A Repaint", "B Repaint", "C Repaint" } },
        { "single pass", true, { "A Repaint", "C Repaint", "B Layout" } },
    };
    for (const Case& c : cases)
    {
        const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B", "C" });
        made[1]->SetUseGUILayout(c.layout);
        if (c.layout)
            RepaintTrace();
        SetAction(made[1], kDestroySelfAndThrow);
        ScriptingTest::LogCapture log;
        EXPECT_EQ(RepaintTrace(), c.pass) << c.name;
        EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "C Repaint" })) << c.name;
        EXPECT_EQ(log.Count("B failed"), 1) << c.name;
        EXPECT_EQ(log.Entries().size(), 1u) << c.name;
        ScriptingTest::DestroyAllObjects();
    }
}

// The layout pass gives the in-game windows to the last layout behaviour,
// counted over the behaviours still there at their turn: when an earlier one
// destroyed one before its turn, the count stays short of the behaviours
// remembered, and no behaviour lays the windows out in that pass.
TEST_F(BatchedGUITest, TheWindowsOwnerIsCountedOverTheBehavioursLeft)
{
    struct Case
    {
        const char* name;
        int action;
        Trace windowLayouts;
    };
    const Case cases[] = {
        { "all there", kNone, { "win1 Layout", "win2 Layout" } },
        { "the middle one destroyed", kDestroy, {} },
    };
    for (const Case& c : cases)
    {
        const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B" });
        MonoBehaviour* windows = ScriptingTest::AddScriptedGameObject("Windows", "PanelProbe");
        MonoObject* instance = windows->GetInstance();
        mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "scenario"),
                             mono_string_new(mono_domain_get(), "windows"));
        SetField<MonoBoolean>(windows, "traceWindowLayout", 1);
        for (MonoBehaviour* behaviour : made)
            behaviour->SetUseGUILayout(true);
        RepaintTrace();
        SetAction(made[0], c.action, made[1]);
        Trace windowLayouts;
        for (const std::string& line : RepaintTrace())
        {
            // "win<id> <type>": a window function's line.
            const bool window = line.size() > 4 && line.rfind("win", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[3]));
            if (window && line.find(" Layout") != std::string::npos)
                windowLayouts.push_back(line);
        }
        std::sort(windowLayouts.begin(), windowLayouts.end());
        EXPECT_EQ(windowLayouts, c.windowLayouts) << c.name;
        MonoObject* exception = nullptr;
        mono_runtime_invoke(ScriptingTest::ScriptMethod("PanelChecks", "ResetPanels", 0), nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        ScriptingTest::DestroyAllObjects();
    }
}

TEST_F(BatchedGUITest, ALayoutBehaviourBetweenWaitsForTheLayout)
{
    std::vector<MonoBehaviour*> made;
    for (const char* name : { "A", "Laid", "C" })
        made.push_back(ScriptingTest::AddScriptedGameObject(name, "BatchedGUI"));
    made[1]->SetUseGUILayout(true);
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "C Repaint", "Laid Layout", "Laid Repaint" })) << pass;
}

// Enabled during the walk, a behaviour waits for the next pass, where it
// comes before the behaviours the walk had not reached: each visited
// behaviour went to the back of the list at its turn.
TEST_F(BatchedGUITest, ABehaviourEnabledDuringTheWalkWaitsForTheNextPass)
{
    MonoBehaviour* late = ScriptingTest::AddScriptedGameObject("Late", "BatchedGUI");
    late->SetEnabled(false);
    const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B", "C" });
    SetAction(made[0], kEnable, late);
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "C Repaint" }));
    SetAction(made[0], kNone);
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "Late Repaint", "B Repaint", "C Repaint" }));
}

// A pass begun from a behaviour's GUI meets only the behaviours the outer
// walk has reached; the outer walk then goes on.
TEST_F(BatchedGUITest, APassFromInsideAGUIMeetsOnlyWhatTheWalkReached)
{
    const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B", "C" });
    SetAction(made[1], kNestedRepaint);
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "A Repaint", "B Repaint", "C Repaint" }));
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "C Repaint" }));
}

// A behaviour that loses its script instance during the walk gives its
// batch number back; a pass from inside a GUI method may hand it to a
// behaviour enabled meanwhile, whose GUI must not run in the place of the
// one the outer walk still has to reach.
TEST_F(BatchedGUITest, ANumberGivenBackAndTakenWithinTheWalkRunsOnlyItsNewBehaviour)
{
    MonoBehaviour* late = ScriptingTest::AddScriptedGameObject("Late", "BatchedGUI");
    late->SetEnabled(false);
    const std::vector<MonoBehaviour*> made = MakeBound({ "A", "B", "C" });
    SetAction(made[1], kReleaseAndNestedRepaint, made[2]);
    MonoObject* instance = made[1]->GetInstance();
    mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "late"), late->GetInstance());
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "A Repaint", "B Repaint", "Late Repaint" }));
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "Late Repaint" }));
}

// A reload forgets the managed side's numbers: the new instances bind again.
TEST_F(BatchedGUITest, AReloadBindsTheNewInstances)
{
    MakeBound({ "A", "B", "C" });
    EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "C Repaint" }));
    ScriptingTest::LogCapture log;
    ASSERT_EQ(ScriptingTest::Manager().ReloadAssemblies(ScriptingTest::Manager().GetAvailableAssemblyMask()), MonoManager::kAssembliesLoaded);
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(RepaintTrace(), (Trace { "A Repaint", "B Repaint", "C Repaint" })) << pass;
    EXPECT_EQ(log.Count("failed"), 0);
    EXPECT_EQ(log.Count("Exception"), 0);
}

// Whatever form a script's GUI method takes, each pass runs the method the
// behaviour's own class would: a base script's virtual method runs as the
// derived script overrides it, and one that returns a value (which no
// parameterless action can stand for) still runs, beside bound ones, in
// every pass.
TEST_F(BatchedGUITest, EveryFormOfGUIMethodRunsAsItsOwnClassDefinesIt)
{
    struct Case
    {
        const char* script;
        const char* line;
    };
    const Case cases[] = {
        { "VirtualGUIBase", "X base Repaint" },
        { "VirtualGUIOverride", "X override Repaint" },
        { "ValueReturningGUI", "X value Repaint" },
    };
    for (const Case& c : cases)
    {
        ScriptingTest::AddScriptedGameObject("X", c.script);
        ScriptingTest::AddScriptedGameObject("B", "BatchedGUI");
        ScriptingTest::LogCapture log;
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(RepaintTrace(), (Trace { c.line, "B Repaint" })) << c.script << " pass " << pass;
        EXPECT_EQ(log.Count("Exception"), 0) << c.script;
        ScriptingTest::DestroyAllObjects();
    }
}
