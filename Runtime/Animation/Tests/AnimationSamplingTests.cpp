// Binding curves to the hierarchy and blending the playing states onto it.

#include "Runtime/Animation/Tests/AnimationTestSupport.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Samples small clips onto real object hierarchies and checks the transforms, component fields,
// materials and bindings that result. A typical test builds objects and clips, adds an Animation,
// plays or weighs its states, and then reads the objects after an update, since weights and layers
// show in the pose only once an update has sampled them. Most blending tests use clips of constant
// value, so their results depend on weights and layers and not on the time sampled. The hash tests
// need no scene and run without the fixture.
class AnimationSamplingTest : public AnimationTest
{
protected:
    // A clip that holds the animated object's position at value.
    static AnimationClip* Hold(const char* name, const Vector3f& value, const char* path = "")
    {
        // Two equal keys a second apart give the same value at any time in the loop, so a test
        // that uses this clip need not care where the clock stands.
        return ClipBuilder(name, kWrapModeLoop).Position(path, { { 0.0f, value }, { 1.0f, value } }).Build();
    }

    // Plays every state of animation with its weight (and layer), as a fade
    // would have left them.
    static void Weigh(Animation& animation, const std::vector<std::pair<const char*, float>>& weights)
    {
        for (const auto& [name, weight] : weights)
        {
            AnimationState* state = animation.FindStateByName(name);
            // A fatal assertion leaves only this function: a missing name skips the remaining
            // pairs, but the calling test goes on.
            ASSERT_NE(state, nullptr) << name;
            state->SetEnabled(true);
            // The weight is set directly, with no fade running, so the next update blends with
            // exactly this number.
            state->SetWeight(weight);
        }
    }

    static const Vector3f& Position(Quarn::GameObject& gameObject) { return gameObject.QueryComponent<Transform>()->GetLocalPosition(); }

    // One update a little later than the last: the component takes what its
    // states ask for (a re-sort after a layer change) and samples.
    void Update(Animation& animation)
    {
        // The clock moves before the sample, so the first update of a test runs at 0.01 and not at
        // 0.
        m_Clock += 0.01;
        UpdateAt(animation, m_Clock);
    }

    // Each test gets a fresh fixture, so this starts at zero there, but it runs on across the
    // cases inside one test. Calls made straight to UpdateAt do not move it.
    double m_Clock = 0.0;
};
} // namespace

TEST_F(AnimationSamplingTest, LayerWeightsMixTheStatesThatAnimateACurve)
{
    struct StateCase
    {
        const char* name;
        // A higher layer takes its share of the curve first; lower layers divide what it leaves.
        int layer;
        float weight;
        float x;
        // The state animates another transform, not the root.
        bool elsewhere;
    };
    struct Case
    {
        const char* what;
        std::vector<StateCase> states;
        float expectedX;
    };
    // The expected values are weighted means. Within one layer, 0.25 * 1 + 0.75 * 5 = 4. Across
    // layers, the upper one at 0.4 leaves 0.6 for the lower: 0.4 * 5 + 0.6 * 1 = 2.6. Two upper
    // states of weight 1 count as 0.5 each, giving (2 + 4) / 2 = 3, and leave nothing for the
    // state below.
    const Case cases[] = {
        { "one state of weight 0.3 shows fully", { { "A", 0, 0.3f, 2.0f, false } }, 2.0f },
        { "0.25 and 0.75 mix 1:3", { { "A", 0, 0.25f, 1.0f, false }, { "B", 0, 0.75f, 5.0f, false } }, 4.0f },
        { "a full upper layer hides the lower", { { "A", 0, 1.0f, 1.0f, false }, { "B", 1, 1.0f, 5.0f, false } }, 5.0f },
        { "an upper layer at 0.4 leaves 0.6", { { "A", 0, 1.0f, 1.0f, false }, { "B", 1, 0.4f, 5.0f, false } }, 2.6f },
        { "an upper layer that animates other curves", { { "A", 0, 1.0f, 1.0f, false }, { "B", 1, 1.0f, 5.0f, true } }, 1.0f },
        { "weights of a layer over 1 are scaled down", { { "A", 0, 1.0f, 1.0f, false }, { "B", 1, 1.0f, 2.0f, false }, { "C", 1, 1.0f, 4.0f, false } }, 3.0f },
        { "a weight of 1e-4 does not play", { { "A", 0, 1.0f, 1.0f, false }, { "B", 1, 1e-4f, 5.0f, false } }, 1.0f },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject& root = MakeObject("Root");
        // The child exists in every case, so a curve with the path "Tail" finds a target and the
        // state really plays, only not on the root.
        MakeObject("Tail", root.QueryComponent<Transform>());
        std::vector<AnimationClip*> clips;
        for (const StateCase& state : c.states)
            clips.push_back(Hold(state.name, Vector3f(state.x, 0, 0), state.elsewhere ? "Tail" : ""));
        Animation& animation = AddAnimation(root, {});
        // The range constructor converts each raw clip pointer to the element type that SetClips
        // expects.
        Animation::Animations references(clips.begin(), clips.end());
        animation.SetClips(references);
        for (const StateCase& state : c.states)
        {
            // The states exist only once SetClips has run, so layers and weights have to be set
            // after it.
            animation.FindStateByName(state.name)->SetLayer(state.layer);
            Weigh(animation, { { state.name, state.weight } });
        }
        Update(animation);
        EXPECT_NEAR(Position(root).x, c.expectedX, 1e-5f) << c.what;
        // The check above is not fatal, so the object is removed even when a case fails and the
        // next one starts with a new hierarchy.
        DestroyObjectImmediately(&root);
    }
}

TEST_F(AnimationSamplingTest, OppositeQuaternionsOfOneRotationDoNotCancel)
{
    // Already of unit length: 0.36 + 0.64 = 1. The negated quaternion in clip B describes the same
    // rotation.
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    Quarn::GameObject& root = MakeObject("Root");
    Animation& animation = AddAnimation(root, { ClipBuilder("A", kWrapModeLoop).Rotation("", { { 0.0f, q }, { 1.0f, q } }).Build(),
                                                ClipBuilder("B", kWrapModeLoop).Rotation("", { { 0.0f, -q }, { 1.0f, -q } }).Build() });
    // A plain weighted sum would be 0.5 * q - 0.5 * q = 0, which is no rotation at all. The blend
    // has to bring both onto the same side before adding them.
    Weigh(animation, { { "A", 0.5f }, { "B", 0.5f } });
    Update(animation);
    const Quaternionf r = root.QueryComponent<Transform>()->GetLocalRotation();
    // The result may be q or -q, both correct, so the sign of the dot product is dropped. A
    // cancelled blend would give about 0 here instead of 1.
    EXPECT_NEAR(std::fabs(Dot(r, q)), 1.0f, 1e-5f) << r.x << " " << r.y << " " << r.z << " " << r.w;
}

TEST_F(AnimationSamplingTest, FieldsOfAComponentFollowTheirCurves)
{
    const int probeClass = AnimatedFieldsProbe::GetClassIDStatic();
    Quarn::GameObject& root = MakeObject("Root", nullptr, { "AnimatedFieldsProbe" });
    AnimatedFieldsProbe& probe = Get<AnimatedFieldsProbe>(root);
    AnimationClip* clip = ClipBuilder("Glow", kWrapModeLoop)
                              .Float("", "m_Speed", probeClass, { { 0.0f, 0.0f }, { 2.0f, 4.0f } })
                              .Float("", "m_Lit", probeClass, { { 0.0f, 0.0005f }, { 2.0f, 0.0005f } })
                              .Float("", "m_Open", probeClass, { { 0.0f, -0.5f }, { 2.0f, -0.5f } })
                              .Float("", "m_Count", probeClass, { { 0.0f, 3.0f }, { 2.0f, 3.0f } })
                              .Float("", "m_Missing", probeClass, { { 0.0f, 3.0f }, { 2.0f, 3.0f } })
                              .Build();
    Animation& animation = AddAnimation(root, { clip });
    // Starts as true, so the 0 expected below can only come from the curve being written.
    probe.m_Lit = 1;
    animation.PlayByName("Glow", kPlayStopSameLayer);
    // Taken as a baseline because only the calls made by the updates matter, not those made while
    // the object was set up.
    const int awakeBefore = probe.m_AwakeCalls;
    UpdateAt(animation, 0.5);

    // The curve rises from 0 to 4 over two seconds: 4 * 0.5 / 2 = 1 here, and 4 * 1.5 / 2 = 3 at
    // the second update.
    EXPECT_NEAR(probe.m_Speed, 1.0f, 1e-5f);
    // The two boolean checks together show that a curve value is judged by its size: a tiny
    // positive number is false, while a clearly negative one is true.
    EXPECT_EQ(probe.m_Lit, 0) << "0.0005 is false";
    EXPECT_TRUE(probe.m_Open) << "-0.5 is true";
    EXPECT_EQ(probe.m_Count, 0) << "an int field is not animated";
    EXPECT_EQ(animation.GetBoundCurves().size(), 3u) << "the int and the missing field are dropped";
    // Three fields of the same component are written in one update, yet it is woken once and not
    // once per field.
    EXPECT_EQ(probe.m_AwakeCalls - awakeBefore, 1) << "one Awake after the run of the probe's fields";

    UpdateAt(animation, 1.5);
    EXPECT_NEAR(probe.m_Speed, 3.0f, 1e-5f);
    EXPECT_EQ(probe.m_AwakeCalls - awakeBefore, 2);
}

TEST_F(AnimationSamplingTest, TheTopMostAnimatedTransformsHearWhatChanged)
{
    Quarn::GameObject& root = MakeObject("Root", nullptr, { "AnimatedFieldsProbe" });
    Quarn::GameObject& arm = MakeObject("Arm", root.QueryComponent<Transform>(), { "AnimatedFieldsProbe" });
    Quarn::GameObject& hand = MakeObject("Hand", arm.QueryComponent<Transform>(), { "AnimatedFieldsProbe" });
    const Quaternionf turn(0.0f, 0.0f, 0.6f, 0.8f);
    AnimationClip* clip = ClipBuilder("Wave", kWrapModeLoop)
                              .Rotation("Arm", { { 0.0f, turn }, { 1.0f, turn } })
                              .Position("Arm/Hand", { { 0.0f, Vector3f(0, 1, 0) }, { 1.0f, Vector3f(0, 1, 0) } })
                              .Scale("Arm/Hand", { { 0.0f, Vector3f(2, 2, 2) }, { 1.0f, Vector3f(2, 2, 2) } })
                              .Build();
    Animation& animation = AddAnimation(root, { clip });
    animation.PlayByName("Wave", kPlayStopSameLayer);
    Update(animation);
    // The hand is animated too, but it lies below the arm and is reached through it, so only the
    // arm is listed. The root has no curve of its own and stays out.
    EXPECT_EQ(animation.GetAffectedTransforms(), (std::vector<Transform*>{ arm.QueryComponent<Transform>() }));
    ExpectNear(Position(hand), Vector3f(0, 1, 0), 1e-5f, "the hand's position");
    EXPECT_EQ(hand.QueryComponent<Transform>()->GetScaleKind(), kUniformScaleTransform) << "the scale is classified again";

    // Drops what setup and the first update recorded, so the lists checked below hold the messages
    // of exactly one update.
    Get<AnimatedFieldsProbe>(root).m_TransformChanges.clear();
    Get<AnimatedFieldsProbe>(arm).m_TransformChanges.clear();
    Get<AnimatedFieldsProbe>(hand).m_TransformChanges.clear();
    // The curves are constant, so this update writes the same values again; the change is still
    // reported.
    Update(animation);
    const int mask = kRotationChanged | kPositionChanged | kScaleChanged;
    EXPECT_TRUE(Get<AnimatedFieldsProbe>(root).m_TransformChanges.empty());
    EXPECT_EQ(Get<AnimatedFieldsProbe>(arm).m_TransformChanges, (std::vector<int>{ mask }));
    // The mask already contains kPositionChanged, so the hand is expected to hear the same value
    // as the arm, once.
    EXPECT_EQ(Get<AnimatedFieldsProbe>(hand).m_TransformChanges, (std::vector<int>{ mask | kPositionChanged }));
    // The world pose follows at once.
    const Vector3f world = hand.QueryComponent<Transform>()->GetPosition();
    // The arm turns about z with half-angle sine 0.6 and cosine 0.8, so cos = 0.64 - 0.36 = 0.28
    // and sin = 2 * 0.6 * 0.8 = 0.96. That takes the hand's local (0, 1, 0) to (-0.96, 0.28, 0).
    ExpectNear(world, Vector3f(-0.96f, 0.28f, 0.0f), 1e-5f, "the hand turned with the arm");
}

TEST_F(AnimationSamplingTest, DestroyingABoundChildRebindsWithoutIt)
{
    Quarn::GameObject& root = MakeObject("Root");
    Quarn::GameObject& arm = MakeObject("Arm", root.QueryComponent<Transform>());
    AnimationClip* clip = ClipBuilder("Wave", kWrapModeLoop)
                              .Position("", { { 0.0f, Vector3f(1, 0, 0) }, { 1.0f, Vector3f(1, 0, 0) } })
                              .Position("Arm", { { 0.0f, Vector3f(0, 1, 0) }, { 1.0f, Vector3f(0, 1, 0) } })
                              .Build();
    Animation& animation = AddAnimation(root, { clip });
    animation.PlayByName("Wave", kPlayStopSameLayer);
    Update(animation);
    EXPECT_EQ(animation.GetBoundCurves().size(), 2u);

    // The reference to the arm is dead from here on; the rest of the test uses only the root and
    // the new arm.
    DestroyObjectImmediately(&arm);
    EXPECT_TRUE(animation.GetBoundCurves().empty()) << "the bindings are forgotten at once";
    // Moves the root off its animated position, so finding it at x = 1 again proves that the next
    // update rebound and sampled its curve.
    root.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    Update(animation);
    EXPECT_EQ(animation.GetBoundCurves().size(), 1u);
    ExpectNear(Position(root), Vector3f(1, 0, 0), 1e-6f, "the root still follows");

    // A new child of that name is bound at the next rebind.
    Quarn::GameObject& newArm = MakeObject("Arm", root.QueryComponent<Transform>());
    animation.Stop();
    // The current bindings were made while no arm existed and hold only the root's curve. Clearing
    // them makes the next update look the paths up again.
    animation.ClearBindings();
    animation.PlayByName("Wave", kPlayStopSameLayer);
    Update(animation);
    ExpectNear(Position(newArm), Vector3f(0, 1, 0), 1e-6f, "the new arm");
}

TEST_F(AnimationSamplingTest, MoreStatesThanTheCacheHoldsBlendTheSame)
{
    // Covers 32 states, the first count past it, and one well beyond.
    for (int count : { 32, 33, 40 })
    {
        Quarn::GameObject& root = MakeObject("Root");
        Animation& animation = AddAnimation(root, {});
        Animation::Animations clips;
        // Kept beside the clips because the states are looked up by these names once the clips are
        // set.
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
        {
            names.push_back("S" + std::to_string(i));
            clips.push_back(PPtr<AnimationClip>(Hold(names.back().c_str(), Vector3f(static_cast<float>(i), 0, 0))));
        }
        animation.SetClips(clips);
        for (const std::string& name : names)
            Weigh(animation, { { name.c_str(), 1.0f } });
        Update(animation);
        // State i holds x = i and all weights are equal in one layer, so the result is the mean of
        // 0 to count - 1: 15.5 for 32 states, 16 for 33 and 19.5 for 40. A dropped state would
        // shift it.
        EXPECT_NEAR(Position(root).x, (count - 1) / 2.0f, 1e-4f) << count << " states";
        DestroyObjectImmediately(&root);
    }
}

TEST_F(AnimationSamplingTest, MaterialAttributesSelectSlotPropertyAndComponent)
{
    Quarn::GameObject& root = MakeObject("Root", nullptr, { "MeshRenderer" });
    Renderer& renderer = Get<Renderer>(root);
    struct Case
    {
        const char* attribute;
        bool bound;
        UInt32 type;
        const char* property;
        UInt32 component;
        int materialIndex;
    };
    // A leading "[n]." picks the material slot, and without it the slot is 0; the closing bracket
    // and the dot are both required. Colour channels may be written as r, g, b, a or x, y, z, w.
    // Scale and offset share one four-part value: scale.x and scale.y are components 0 and 1,
    // offset.x and offset.y are 2 and 3.
    const Case cases[] = {
        { "_Shininess", true, kBindMaterialFloat, "_Shininess", 0, 0 },
        { "_Color.r", true, kBindMaterialColor, "_Color", 0, 0 },
        { "_Color.x", true, kBindMaterialColor, "_Color", 0, 0 },
        { "_Color.g", true, kBindMaterialColor, "_Color", 1, 0 },
        { "_Color.z", true, kBindMaterialColor, "_Color", 2, 0 },
        { "[1]._Color.a", true, kBindMaterialColor, "_Color", 3, 1 },
        { "[12]._Color.w", true, kBindMaterialColor, "_Color", 3, 12 },
        { "_MainTex.rotation", true, kBindMaterialTextureRotation, "_MainTex", 0, 0 },
        { "_MainTex.scale.x", true, kBindMaterialScaleOffset, "_MainTex", 0, 0 },
        { "_MainTex.scale.y", true, kBindMaterialScaleOffset, "_MainTex", 1, 0 },
        { "_MainTex.offset.x", true, kBindMaterialScaleOffset, "_MainTex", 2, 0 },
        { "_MainTex.offset.y", true, kBindMaterialScaleOffset, "_MainTex", 3, 0 },
        { "[1]_Color", false, 0, "", 0, 0 },
        { "[1", false, 0, "", 0, 0 },
        { "_Color.q", false, 0, "", 0, 0 },
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        // Starts at a value that no case expects, so a successful bind that failed to set the slot
        // would be noticed.
        int materialIndex = -1;
        // Binding does not check the slot against the renderer's materials: "[12]" binds although
        // the renderer has a single one.
        const bool bound_ = BindCurve(GetAnimationBindingCache(), kAnimatedMaterialClassID, renderer, c.attribute, bound, materialIndex);
        EXPECT_EQ(bound_, c.bound) << c.attribute;
        // After a refused or unexpected bind the outputs carry no result worth comparing.
        if (!bound_ || !c.bound)
            continue;
        // One integer packs three things: the kind of target in the low bits, the property's index
        // above it, and the component at the top, which is why the last needs a shift but no mask.
        EXPECT_EQ(bound.targetType & kBindTypeMask, c.type) << c.attribute;
        EXPECT_EQ((bound.targetType >> kBindPropertyShift) & kBindPropertyMask, static_cast<UInt32>(FastPropertyName(c.property).index)) << c.attribute;
        EXPECT_EQ(bound.targetType >> kBindComponentShift, c.component) << c.attribute;
        EXPECT_EQ(materialIndex, c.materialIndex) << c.attribute;
        EXPECT_EQ(bound.targetObject, &renderer) << c.attribute;
    }

    // Curves of one slot share its entry.
    AnimationClip* clip = ClipBuilder("Fade", kWrapModeLoop)
                              .Float("", "_Color.a", kAnimatedMaterialClassID, { { 0.0f, 1.0f }, { 1.0f, 0.0f } })
                              .Float("", "_Color.r", kAnimatedMaterialClassID, { { 0.0f, 1.0f }, { 1.0f, 0.0f } })
                              .Float("", "[1]._Color.a", kAnimatedMaterialClassID, { { 0.0f, 1.0f }, { 1.0f, 0.0f } })
                              .Build();
    Animation& animation = AddAnimation(root, { clip });
    animation.PlayByName("Fade", kPlayStopSameLayer);
    Update(animation);
    // Fatal, because the next lines index the list up to element 2.
    ASSERT_EQ(animation.GetBoundCurves().size(), 3u);
    EXPECT_EQ(animation.GetBoundCurves()[0].targetPtr, animation.GetBoundCurves()[1].targetPtr);
    EXPECT_NE(animation.GetBoundCurves()[0].targetPtr, animation.GetBoundCurves()[2].targetPtr);

    // The values go to the renderer's own copy of its one material; the
    // second slot is beyond it, so its curve writes nothing and adds no slot.
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    Quarn::Material* instance = renderer.GetMaterials()[0].Resolve();
    ASSERT_NE(instance, nullptr);
    const ColorRGBAf color = instance->GetColor(FastPropertyName("_Color"));
    // Both curves fall from 1 to 0 in one second, so the value is 1 minus the state's time.
    // Reading that time from the state avoids assuming how far the first update moved it.
    const float expected = 1.0f - static_cast<float>(animation.FindStateByName("Fade")->GetTime());
    EXPECT_NEAR(color.r, expected, 1e-5f);
    EXPECT_NEAR(color.a, expected, 1e-5f);
    Update(animation);
    EXPECT_EQ(renderer.GetMaterials()[0].Resolve(), instance) << "one copy, made on the first write";
}

TEST_F(AnimationSamplingTest, SampleAnimationPosesAGameObjectWithoutAComponent)
{
    const int probeClass = AnimatedFieldsProbe::GetClassIDStatic();
    Quarn::GameObject& root = MakeObject("Root", nullptr, { "AnimatedFieldsProbe" });
    Quarn::GameObject& arm = MakeObject("Arm", root.QueryComponent<Transform>());
    // Length 5, since 9 + 16 = 25. Sampling has to normalise it, which gives the 0.6 and 0.8
    // checked below.
    const Quaternionf unnormalised(0.0f, 0.0f, 3.0f, 4.0f);
    AnimationClip* clip = ClipBuilder("Pose", kWrapModeLoop)
                              .Position("Arm", { { 0.0f, Vector3f(0, 0, 0) }, { 2.0f, Vector3f(2, 0, 0) } })
                              .Rotation("", { { 0.0f, unnormalised }, { 2.0f, unnormalised } })
                              .Float("", "m_Speed", probeClass, { { 0.0f, 0.0f }, { 2.0f, 8.0f } })
                              .Float("Nowhere", "m_Speed", probeClass, { { 0.0f, 0.0f }, { 2.0f, 8.0f } })
                              .Build();
    // The clip is two seconds long and loops, so 2.5 is sampled at 0.5: the arm reaches x = 2 *
    // 0.5 / 2 = 0.5 and the speed 8 * 0.5 / 2 = 2.
    SampleAnimation(root, *clip, 2.5f);
    ExpectNear(Position(arm), Vector3f(0.5f, 0, 0), 1e-5f, "2.5 wrapped into the loop");
    const Quaternionf r = root.QueryComponent<Transform>()->GetLocalRotation();
    EXPECT_NEAR(r.z, 0.6f, 1e-6f);
    EXPECT_NEAR(r.w, 0.8f, 1e-6f);
    EXPECT_NEAR(Get<AnimatedFieldsProbe>(root).m_Speed, 2.0f, 1e-5f);
}

TEST(AnimationBindingHash, MatchesTheElfHashOnAsciiStrings)
{
    std::ifstream goldens(QUARN_SOURCE_DIR "/Runtime/Animation/Tests/HashGoldens.txt");
    ASSERT_TRUE(goldens.good());
    std::string line;
    int compared = 0;
    while (std::getline(goldens, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // Each entry is a decimal hash, one space, then the text. Only the first space separates,
        // so the text may contain spaces itself.
        const std::size_t space = line.find(' ');
        const UInt32 expected = static_cast<UInt32>(std::stoul(line.substr(0, space)));
        const std::string text = line.substr(space + 1);
        EXPECT_EQ(HashAnimationString(text.c_str()), expected) << text;
        ++compared;
    }
    // Without this count, an emptied or shortened list would pass with few comparisons or none.
    EXPECT_EQ(compared, 50);
}

TEST(AnimationBindingHash, BytesAbove127CountAsNegative)
{
    // 0x80 as -128: h = 0xFFFFFF80; its top four bits are folded into bits 4
    // to 7 and cleared: 0xFFFFFF80 ^ 0xF00000F0 = 0x0FFFFF70. Taken unsigned
    // it would be 0x80.
    struct Case
    {
        const char* text;
        UInt32 expected;
    };
    // For 0xFF, taken as -1, h = 0xFFFFFFFF; folding the top four bits in and clearing them leaves
    // 0x0FFFFF0F. The last literal is split because a hex escape swallows every hex digit after
    // it, and the "be" of "ber" would be read as part of \x9C.
    const Case cases[] = {
        { "\x80", 0x0FFFFF70u },
        { "\xFF", 0x0FFFFF0Fu },
        { "Caf\xC3\xA9", 0x004971D9u },
        { "\xE2\x80\x94/Arm", 0x046AC78Du },
        { "Body/\xC3\x9C" "ber", 0x0BA9BD72u },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashAnimationString(c.text), c.expected) << c.text;
}

TEST(AnimationBindingHash, TheBindingHashIsNeverZeroOrOne)
{
    // hash ("") = 0, so the class ID alone is the hash.
    EXPECT_EQ(CalculateAnimationBindingHash("", "", 0), 2u);
    // Class IDs 0 and 1 end up with the same hash, while 4 below keeps its own value.
    EXPECT_EQ(CalculateAnimationBindingHash("", "", 1), 2u);
    EXPECT_EQ(CalculateAnimationBindingHash("", "", 4), 4u);
    // The three parts are joined by exclusive or, so their order has no influence: swapping path
    // and attribute would give the same hash.
    EXPECT_EQ(CalculateAnimationBindingHash("Arm", "m_LocalPosition", 4),
              HashAnimationString("Arm") ^ HashAnimationString("m_LocalPosition") ^ 4u);
}

TEST_F(AnimationSamplingTest, AReloadedClipIsIdentifiedByItsNewPaths)
{
    Quarn::GameObject& root = MakeObject("Root");
    Quarn::GameObject& arm = MakeObject("Arm", root.QueryComponent<Transform>());
    AnimationClip* a = Hold("A", Vector3f(2, 0, 0));
    AnimationClip* b = Hold("B", Vector3f(4, 0, 0), "Arm");
    Animation& animation = AddAnimation(root, { a, b });
    Weigh(animation, { { "A", 0.5f }, { "B", 0.5f } });
    Update(animation);
    // The clips still drive different transforms, so each has its own binding and nothing is mixed
    // yet.
    EXPECT_EQ(animation.GetBoundCurves().size(), 2u);

    // As a reload that moved A's curve to the arm: one target, mixed.
    a->GetPositionCurves()[0].path = "Arm";
    // Must follow the change of path: this call stands for the load that makes the clip's new
    // paths known, so that the next update binds anew.
    a->Awake(kAwakeLoadedFromFile);
    Update(animation);
    EXPECT_EQ(animation.GetBoundCurves().size(), 1u);
    // Both states now meet on the arm with equal weight: 0.5 * 2 + 0.5 * 4 = 3.
    ExpectNear(Position(arm), Vector3f(3, 0, 0), 1e-5f, "half of each");
}
