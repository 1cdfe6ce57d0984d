// The input manager: key states over a frame, the axes' arithmetic, the key
// names (checked against SDL 1.2's own table), the default axes and the
// stored form with key names.

#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// SetUpTestClassesOnce takes this function by pointer, so a further class that these tests create
// through NewObject would be registered here too.
void RegisterInputClasses()
{
    RegisterObjectClass<InputManager>();
}

// Each test gets its own InputManager, made in SetUp and deleted in TearDown, so keys held or axes
// changed in one test cannot reach the next.
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // gtest builds a new fixture object for each test, so the flag has to be static: a member
        // would be false again every time.
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterInputClasses, kSetUpManagerTable);
        m_Input = NewObject<InputManager>();
    }
    void TearDown() override { DeleteObjectLowLevel(m_Input); }

    // Default axis names repeat, for example "Horizontal" for keys and again for the joystick, so
    // the type is needed to tell them apart. The first match wins. The reference points into the
    // manager's own vector and is dead once that vector is resized or refilled.
    InputAxis& Axis(const char* name, int type = InputAxis::kKeyOrMouseButton)
    {
        for (InputAxis& axis : m_Input->GetAxes())
        {
            if (axis.m_Name == name && axis.m_Type == type)
                return axis;
        }
        ADD_FAILURE() << "no axis " << name;
        // ADD_FAILURE records the failure without leaving the function, so some axis still has to
        // be returned; front() needs the list to hold at least one.
        return m_Input->GetAxes().front();
    }

    InputManager* m_Input = nullptr;
};
} // namespace

// A key that goes down and up within one frame is held for that frame and is
// in both per-frame sets; the frame's end forgets both, the held keys stay.
TEST_F(InputManagerTest, KeyStatesOverAFrame)
{
    InputManager& input = *m_Input;
    EXPECT_FALSE(input.GetAnyKey());

    // Key 32 is pressed and released before the frame ends, while 529, the highest code that has a
    // name, is pressed and stays held.
    input.SetKeyState(32, true);
    input.SetKeyState(32, false);
    input.SetKeyState(529, true);
    // The key is already up again here. GetKey still answers true because the press happened in
    // this frame, so a tap shorter than a frame is not lost to code that polls.
    EXPECT_TRUE(input.GetKey(32)) << "went down this frame";
    EXPECT_TRUE(input.GetKeyDown(32));
    EXPECT_TRUE(input.GetKeyUp(32));
    EXPECT_TRUE(input.GetKey(529));
    EXPECT_TRUE(input.GetAnyKey());

    input.InputEndFrame();
    EXPECT_FALSE(input.GetKey(32));
    EXPECT_FALSE(input.GetKeyDown(32));
    EXPECT_FALSE(input.GetKeyUp(32));
    EXPECT_TRUE(input.GetKey(529)) << "still held";
    EXPECT_FALSE(input.GetKeyDown(529));

    // Down again while held: not a new press. Up: one release.
    input.SetKeyState(529, true);
    // The key was held across the frame's end, so the repeated press finds it down and adds
    // nothing to the pressed set.
    EXPECT_FALSE(input.GetKeyDown(529));
    input.SetKeyState(529, false);
    // The second release finds the key already up; it must neither undo nor disturb the one before
    // it.
    input.SetKeyState(529, false);
    EXPECT_TRUE(input.GetKeyUp(529));
    input.InputEndFrame();
    EXPECT_FALSE(input.GetAnyKey());
    EXPECT_FALSE(input.GetKeyUp(529));
}

// Frame by frame, with 1/10 s frames: each row sets the keys held for the
// next frame (or a joystick, mouse or window value) and gives the value and
// raw value after it.
TEST_F(InputManagerTest, AxesMoveByTheirRules)
{
    // With this frame length the expected steps of 0.3 correspond to a rate of 3 per second.
    const float dt = 0.1f;
    const int right = StringToKey("right"), left = StringToKey("left"), d = StringToKey("d");
    struct Step
    {
        // The complete set of keys for the step, not a change to the one before: every step ends
        // with a reset that lets all keys go.
        std::vector<int> held;
        float value;
        float raw;
    };
    struct Case
    {
        const char* name;
        const char* axis;
        bool invert;
        std::vector<Step> steps;
    };
    // Clamping: 0.3, 0.6 and 0.9 would be followed by 1.2, which is cut to 1. The third step holds
    // "d" instead of "right" and must continue the same climb, as it is the axis's alternative
    // button. Snap: from 0.6 a plain step toward the opposite key would leave 0.3, but 0 is
    // expected, and only the next step reaches -0.3. The raw value shows the new direction at
    // once, without waiting for the smoothed one.
    const Case cases[] = {
        { "sensitivity toward a held key, clamped at 1", "Horizontal", false,
          { { { right }, 0.3f, 1 }, { { right }, 0.6f, 1 }, { { d }, 0.9f, 1 }, { { right }, 1.0f, 1 } } },
        { "gravity back to 0 after release, stopping at 0", "Horizontal", false,
          { { { right }, 0.3f, 1 }, { {}, 0.0f, 0 }, { {}, 0.0f, 0 } } },
        { "snap: the opposite key jumps to 0, then moves on", "Horizontal", false,
          { { { right }, 0.3f, 1 }, { { right }, 0.6f, 1 }, { { left }, 0.0f, -1 }, { { left }, -0.3f, -1 } } },
        { "both keys held freeze the value", "Horizontal", false,
          { { { right }, 0.3f, 1 }, { { right, left }, 0.3f, 0 }, { { right, left }, 0.3f, 0 } } },
        { "inverted: the positive key drives toward -1", "Horizontal", true,
          { { { right }, -0.3f, -1 }, { { right }, -0.6f, -1 }, { { right }, -0.9f, -1 }, { { right }, -1.0f, -1 } } },
        { "Fire reaches 1 in one frame and falls back in the next", "Fire1", false,
          { { { StringToKey("mouse 0") }, 1.0f, 1 }, { {}, 0.0f, 0 } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, so the inversion and the value built up over the steps stay out of the manager,
        // and the next case starts from an untouched default axis.
        InputAxis axis = Axis(c.axis);
        axis.m_Invert = c.invert;
        int step = 0;
        for (const Step& s : c.steps)
        {
            for (int key : s.held)
                m_Input->SetKeyState(key, true);
            axis.Update(*m_Input, dt);
            // The value is a sum of float steps and needs a tolerance; the raw value is a whole
            // -1, 0 or 1 here and is compared exactly.
            EXPECT_NEAR(axis.m_Value, s.value, 1e-5f) << "step " << step;
            EXPECT_EQ(axis.m_RawValue, s.raw) << "step " << step;
            // Releases the keys so that a row with an empty set really has none held. The axis
            // under test is a local copy, so its value carries over to the next step.
            m_Input->ResetInputAxes();
            ++step;
        }
    }
}

TEST_F(InputManagerTest, JoystickMouseAndWindowAxes)
{
    struct Case
    {
        const char* name;
        float position;
        float value;
    };
    // The default joystick axis: dead 0.19, sensitivity 1.
    const Case joystick[] = {
        { "inside the dead zone", 0.18f, 0.0f },
        { "half way", 0.5f, (0.5f - 0.19f) / (1.0f - 0.19f) },
        { "half way back", -0.5f, -((0.5f - 0.19f) / (1.0f - 0.19f)) },
        { "full", 1.0f, 1.0f },
        { "past full", 3.0f, 1.0f },
        { "past full back", -3.0f, -1.0f },
    };
    // The dead zone is cut off and the rest stretched to the full range: 0.5 gives 0.31 / 0.81,
    // about 0.383, and 1 still gives 1. Beyond that the value is clamped, so 3 also gives 1.
    for (const Case& c : joystick)
    {
        SCOPED_TRACE(c.name);
        InputAxis axis = Axis("Horizontal", InputAxis::kJoystickAxis);
        m_Input->SetJoystickPosition(0, 0, c.position);
        axis.Update(*m_Input, 0.1f);
        EXPECT_FLOAT_EQ(axis.m_Value, c.value);
        // The raw value is the position as set: neither the dead zone nor the clamp applies to it,
        // so 0.18 and 3 come through unchanged.
        EXPECT_EQ(axis.m_RawValue, c.position);
    }

    // The joystick's vertical axis is inverted; a joystick out of range reads 0.
    InputAxis vertical = Axis("Vertical", InputAxis::kJoystickAxis);
    m_Input->SetJoystickPosition(0, 1, 0.5f);
    vertical.Update(*m_Input, 0.1f);
    EXPECT_FLOAT_EQ(vertical.m_Value, -(0.5f - 0.19f) / (1.0f - 0.19f));
    // Joystick 0 still stands at 0.5 and the axis holds about -0.383 from the last update, so a 0
    // afterwards can only come from the joystick number being out of range.
    vertical.m_JoyNum = 10;
    vertical.Update(*m_Input, 0.1f);
    EXPECT_EQ(vertical.m_Value, 0.0f);
    // An axis index past the end reads as 0 as well.
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 20), 0.0f);

    // Mouse and window axes scale this frame's movement.
    m_Input->SetMouseDelta(Vector3f(10.0f, -20.0f, 3.0f));
    m_Input->SetWindowMovement(Vector2f(4.0f, 8.0f));
    // Each expected value is a tenth of the movement set above: -20 gives -2, and 4 gives 0.4.
    // Unlike the joystick's, these values are not clamped to 1.
    const struct
    {
        const char* name;
        int type;
        float value;
    } movements[] = {
        { "Mouse X", InputAxis::kMouseMovement, 1.0f },
        { "Mouse Y", InputAxis::kMouseMovement, -2.0f },
        { "Mouse ScrollWheel", InputAxis::kMouseMovement, 0.3f },
        { "Window Shake X", InputAxis::kWindowMovement, 0.4f },
        { "Window Shake Y", InputAxis::kWindowMovement, 0.8f },
    };
    for (const auto& m : movements)
    {
        InputAxis axis = Axis(m.name, m.type);
        axis.Update(*m_Input, 0.1f);
        EXPECT_FLOAT_EQ(axis.m_Value, m.value) << m.name;
    }

    // The frame's end clears the movement; a reset keeps the mouse position.
    m_Input->SetMousePosition(Vector2f(7.0f, 9.0f));
    m_Input->InputEndFrame();
    EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(m_Input->GetWindowMovement().y, 0.0f);
    m_Input->ResetInputAxes();
    EXPECT_EQ(m_Input->GetMousePosition().x, 7.0f);
    EXPECT_EQ(m_Input->GetMousePosition().y, 9.0f);
    // This position was set to 0.5 above, so the frame's end and the reset between them have
    // cleared it.
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 1), 0.0f);
}

// SDL 1.2 names the same keys with the same texts, except the two command
// keys, which it calls "meta" (ours say "cmd"), and the semicolon, where the
// library's table has a typo.
TEST(KeyNames, MatchSdl12WhereItHasNames)
{
    // Loading the library at run time keeps SDL out of the build; a machine without it skips the
    // test instead of failing.
    void* sdl = dlopen("libSDL-1.2.so.0", RTLD_NOW | RTLD_LOCAL);
    if (sdl == nullptr)
        GTEST_SKIP() << "libSDL-1.2 is not installed: " << dlerror();
    using GetKeyName = const char* (*)(int);
    const auto sdlKeyName = reinterpret_cast<GetKeyName>(dlsym(sdl, "SDL_GetKeyName"));
    ASSERT_NE(sdlKeyName, nullptr);

    // Each entry holds what SDL itself says for the key. The loop checks that text too, then
    // leaves the key out of the comparison with our names.
    const struct
    {
        int key;
        const char* sdl;
    } differences[] = { { 59, ");" }, { 309, "right meta" }, { 310, "left meta" } };
    int compared = 0;
    // Stops before the mouse and joystick buttons, which are tested by name further down.
    for (int key = 0; key < kMouseButton0; ++key)
    {
        std::string expected = sdlKeyName(key);
        // SDL answers with this text where it has no name; turned into an empty string, it takes
        // the same way out as the listed differences.
        if (expected == "unknown key")
            expected.clear();
        for (const auto& difference : differences)
        {
            if (key == difference.key)
            {
                EXPECT_EQ(expected, difference.sdl) << key;
                expected.clear();
            }
        }
        if (expected.empty())
            continue;
        EXPECT_EQ(KeyToString(key), expected) << key;
        ++compared;
    }
    // Without the count, a library that returned "unknown key" for nearly everything would pass
    // with hardly anything compared.
    EXPECT_EQ(compared, 228);
    dlclose(sdl);
}

TEST(KeyNames, OursBeyondSdlAndTheWayBack)
{
    // The entries sit on the edges of the ranges. Each joystick has 20 buttons: 330 to 349 name no
    // particular joystick, joystick 1 starts at 350, and joystick 9 ends at 350 + 8 * 20 + 19 =
    // 529.
    const struct
    {
        int key;
        const char* name;
    } named[] = {
        { 37, "" }, { 65, "" }, { 123, "" }, { 297, "" },
        { 59, ";" }, { 309, "right cmd" }, { 310, "left cmd" },
        { 323, "mouse 0" }, { 329, "mouse 6" },
        { 330, "joystick button 0" }, { 349, "joystick button 19" }, { 350, "joystick 1 button 0" },
        { 529, "joystick 9 button 19" }, { 530, "" }, { -1, "" },
    };
    for (const auto& n : named)
        EXPECT_EQ(KeyToString(n.key), n.name) << n.key;

    int count = 0;
    for (int key = 0; key < kKeyCodeCount; ++key)
    {
        const std::string name = KeyToString(key);
        if (name.empty())
            continue;
        ++count;
        // The way back also proves that no two codes share a name, since one of them would then
        // come back as the other.
        EXPECT_EQ(StringToKey(name), key) << name;
    }
    // The 228 names compared with SDL, the 3 that differ and the 207 button codes from 323 to 529
    // add up to this.
    EXPECT_EQ(count, 438);
    EXPECT_EQ(StringToKey("Space"), 0) << "names are matched exactly";
    EXPECT_EQ(StringToKey("space "), 0);
    EXPECT_EQ(StringToKey(""), 0);
}

TEST_F(InputManagerTest, TheSeventeenDefaultAxes)
{
    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    // Fatal, because the checks below index up to 16.
    ASSERT_EQ(axes.size(), 17u);
    const char* const names[] = { "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
        "Mouse ScrollWheel", "Window Shake X", "Window Shake Y", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump" };
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_EQ(axes[i].m_Name, names[i]) << i;

    // Refers to an element of the vector, so it must not be used after the resize further down.
    const InputAxis& fire3 = axes[4];
    EXPECT_EQ(fire3.m_PositiveButton, 310);
    // Mouse buttons count up from 323, so this is "mouse 2".
    EXPECT_EQ(fire3.m_AltPositiveButton, 325);
    EXPECT_EQ(fire3.m_NegativeButton, 0);
    EXPECT_EQ(fire3.m_Gravity, 1000.0f);
    EXPECT_EQ(axes[16].m_PositiveButton, 333) << "joystick button 3";
    EXPECT_EQ(axes[12].m_Dead, 0.19f);
    EXPECT_TRUE(axes[12].m_Invert);
    EXPECT_EQ(axes[12].m_Axis, 1);
    EXPECT_EQ(axes[8].m_Axis, 2);
    EXPECT_EQ(axes[9].m_Type, InputAxis::kWindowMovement);
    EXPECT_EQ(axes[6].m_Dead, 0.0f);

    // Defaults again drop configured axes; loading resets the input state.
    m_Input->GetAxes().resize(2);
    m_Input->SetDefaults();
    EXPECT_EQ(m_Input->GetAxes().size(), 17u);
    m_Input->SetKeyState(13, true);
    m_Input->GetAxes()[0].m_Value = 0.5f;
    // Called directly here, in place of a load.
    m_Input->CheckConsistency();
    EXPECT_FALSE(m_Input->GetKey(13));
    EXPECT_EQ(m_Input->GetAxes()[0].m_Value, 0.0f);
}

// Stored: the axes in file order, buttons as key names; an unknown name reads
// as 0, which no key sets.
TEST_F(InputManagerTest, StoredWithKeyNamesInFileOrder)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Input, tree);
    const TypeTree* axes = GetTypeTreeChild(tree, "m_Axes");
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->m_MetaFlag & kInputMetaFlags, kInputMetaFlags);
    // One element of the array stands for the layout of every axis.
    const TypeTree* axis = GetTypeTreeChild(*axes, "Array.data");
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->m_Type, "InputAxis");
    EXPECT_EQ(axis->m_Version, 3);
    // The order is part of the stored form: the children are walked side by side with this list,
    // so a swapped pair fails even when both have the same type.
    const struct
    {
        const char* name;
        const char* type;
    } fields[] = {
        { "m_Name", "string" }, { "descriptiveName", "string" }, { "descriptiveNegativeName", "string" },
        { "negativeButton", "string" }, { "positiveButton", "string" },
        { "altNegativeButton", "string" }, { "altPositiveButton", "string" },
        { "gravity", "float" }, { "dead", "float" }, { "sensitivity", "float" },
        { "snap", "bool" }, { "invert", "bool" },
        { "type", "int" }, { "axis", "int" }, { "joyNum", "int" },
    };
    // Fatal, so that the iterator below cannot run past the last child.
    ASSERT_EQ(axis->m_Children.size(), std::size(fields));
    auto child = axis->m_Children.begin();
    for (const auto& field : fields)
    {
        EXPECT_EQ(child->m_Name, field.name);
        EXPECT_EQ(child->m_Type, field.type) << field.name;
        ++child;
    }

    // Write, read, write: the same bytes; the buttons come back as codes.
    m_Input->GetAxes()[1].m_Invert = true;
    std::vector<UInt8> bytes = WriteObjectBytes(*m_Input);
    InputManager* loaded = NewObject<InputManager>();
    // A new manager already has the default axes; emptied first, whatever it holds after the read
    // must come from the bytes.
    loaded->GetAxes().clear();
    ASSERT_TRUE(ReadObjectBytes(*loaded, bytes));
    EXPECT_EQ(WriteObjectBytes(*loaded), bytes);
    ASSERT_EQ(loaded->GetAxes().size(), 17u);
    EXPECT_EQ(loaded->GetAxes()[0].m_NegativeButton, 276);
    EXPECT_EQ(loaded->GetAxes()[0].m_AltPositiveButton, 100);
    EXPECT_TRUE(loaded->GetAxes()[1].m_Invert);

    // "Space" is no key name: the button reads as 0.
    const std::string space = "space";
    // Finds the first "space" in the raw bytes, which the checks below show to be Jump's positive
    // button. Changing one letter keeps the string's length, so everything after it is still read
    // from the right place.
    auto at = std::search(bytes.begin(), bytes.end(), space.begin(), space.end());
    ASSERT_NE(at, bytes.end());
    *at = 'S';
    ASSERT_TRUE(ReadObjectBytes(*loaded, bytes));
    EXPECT_EQ(loaded->GetAxes()[5].m_Name, "Jump");
    EXPECT_EQ(loaded->GetAxes()[5].m_PositiveButton, 0);
    // TearDown deletes only the fixture's manager.
    DeleteObjectLowLevel(loaded);
}
