/*
 * Exercises animation clips end to end: the time range worked out on Awake, the notices sent to
 * playing states, and the stored form in plain, compressed, damaged and truncated shape. Most
 * tests build a clip with the small helpers, turn it into bytes and read those into a second clip,
 * then compare fields or write again and compare bytes. Two helper types produce data that a clip
 * does not write itself: one puts a resource image reference in place of a curve's keys, the other
 * lays out a compressed clip field by field. A clip's range stays 0 to 0 until Awake, so range
 * checks follow an Awake call or a load through the persistent manager. Clips left over by a test
 * are deleted by the fixture.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/SerializeFixture.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// An object that keeps a curve's keys in its file's resource image: it stores
// the image's key count and offset in their place, as a file written for the
// player stores a large array there.
class CurveImageHolder : public NamedObject
{
    DECLARE_OBJECT_CLASS(CurveImageHolder, NamedObject, 160)
public:
    CurveImageHolder(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // Only the binary writer takes this branch. Reading goes through m_Curve, so the fields
        // written here must match, in order and size, what a curve expects when its keys lie in an
        // image.
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            transfer.Transfer(m_ImageKeyCount, "ri_size");
            transfer.Transfer(m_ImageOffset, "ri_offset");
            // The modes follow the count and offset because the curve reads them in that place.
            // The file test sees the repeat come back as kWrapModeLoop and the clamp hold the last
            // key's value past the end.
            int pre = kInternalRepeat;
            int post = kInternalClamp;
            TRANSFER(pre);
            TRANSFER(post);
        }
        else
        {
            // The image has to be selected before the curve is read, since the curve's key count
            // and offset refer to it.
            if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
                transfer.SelectResourceImage(kResourceImage);
            TRANSFER(m_Curve);
        }
    }

    AnimationCurve m_Curve;
    UInt32 m_ImageKeyCount = 0;
    // Counted in bytes from the start of the image, not in keys.
    UInt32 m_ImageOffset = 0;

protected:
    ~CurveImageHolder() override = default;
};

IMPLEMENT_OBJECT_CLASS(CurveImageHolder)

namespace
{
void RegisterClasses()
{
    InstallRuntimeHooks();
    RegisterAllClasses();
    RegisterObjectClass<CurveImageHolder>();
}

// The static flag in SetUp outlives the single test, so class registration is shared by the whole
// fixture. TearDown deletes the remaining objects, which is why tests create clips without freeing
// them.
class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool s_Done = false;
        SetUpTestClassesOnce(s_Done, &RegisterClasses, kSetUpRegistryOnly);
    }
    void TearDown() override
    {
        DeleteAllObjectsKeepingFiles();
    }

    // The clip is not awoken: its range stays 0 to 0 until the test calls Awake itself.
    static AnimationClip* NewClip(const char* name = "Clip")
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName(name);
        return clip;
    }
};

// Each value follows from its time t as (t, 2t, 0), so a key at 2 holds (2, 4, 0).
AnimationCurveVec3 Vector3CurveWithKeys(std::initializer_list<float> times)
{
    AnimationCurveVec3 curve;
    for (float time : times)
        curve.AddKey(KeyframeTpl<Vector3f>(time, Vector3f(time, 2.0f * time, 0.0f)));
    return curve;
}

// Both slopes of each key are 0.5 in x and 0 elsewhere, which gives the compression test a slope
// other than zero to look for.
AnimationCurveQuat RotationCurveWithKeys(std::initializer_list<std::pair<float, Quaternionf>> keys)
{
    AnimationCurveQuat curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(KeyframeTpl<Quaternionf>(time, value, Quaternionf(0.5f, 0, 0, 0), Quaternionf(0.5f, 0, 0, 0)));
    return curve;
}

// Sets only the time and function name; the other fields keep their defaults.
AnimationEvent EventAt(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

// A clip with something in every list.
void FillClip(AnimationClip& clip)
{
    // Taken together, the keys and the event run from 0 (rotation, scale and float curves) to 2
    // (the position curve). The file round trip relies on that range, so changing a time here can
    // break it.
    clip.GetRotationCurves().push_back({ "Body/Head", RotationCurveWithKeys({ { 0.0f, Quaternionf(0, 0, 0, 1) }, { 1.25f, Quaternionf(0, 0.6f, 0, 0.8f) } }), 0 });
    clip.GetPositionCurves().push_back({ "", Vector3CurveWithKeys({ 0.5f, 2.0f }), 0 });
    clip.GetScaleCurves().push_back({ "Body", Vector3CurveWithKeys({ 0.0f, 1.0f, 1.5f }), 0 });
    AnimationClip::FloatCurve floatCurve;
    floatCurve.path = "Body";
    floatCurve.attribute = "m_Color.r";
    floatCurve.classID = 23;
    floatCurve.curve.AddKey(Keyframe(0.0f, 1.0f));
    floatCurve.curve.AddKey(Keyframe(1.0f, 0.0f));
    clip.GetFloatCurves().push_back(floatCurve);
    AnimationEvent event = EventAt(0.75f, "Step");
    // Each parameter gets its own distinct value, so that a field lost or swapped in storage shows
    // up in a comparison.
    event.data = "left foot";
    event.floatParameter = 0.5f;
    event.intParameter = 3;
    event.messageOptions = 1;
    clip.GetEvents().push_back(event);
    clip.SetSampleRate(30.0f);
    clip.SetWrapMode(2);
}
} // namespace

// The start is the smallest and the end the largest time over all curves and events. A clip
// without any key or event gets 0 to 1 instead, so its length is not zero.
TEST_F(AnimationClipTest, RangeCoversEveryCurveAndEvent)
{
    struct Case
    {
        const char* name;
        std::function<void(AnimationClip&)> fill;
        float start;
        float end;
    };
    const Case cases[] = {
        { "a position curve and a later event",
          [](AnimationClip& c) {
              // The curve gives 0.5 to 2 and the event at 3 moves only the end, hence 0.5 to 3.
              c.GetPositionCurves().push_back({ "", Vector3CurveWithKeys({ 0.5f, 2.0f }), 0 });
              c.GetEvents().push_back(EventAt(3.0f, "End"));
          },
          0.5f, 3.0f },
        { "nothing", [](AnimationClip&) {}, 0.0f, 1.0f },
        { "only a curve without keys", [](AnimationClip& c) { c.GetScaleCurves().push_back({ "", AnimationCurveVec3(), 0 }); }, 0.0f, 1.0f },
        { "an event before the first key",
          [](AnimationClip& c) {
              // Here the event at 0.25 comes before the first key and moves only the start, hence
              // 0.25 to 2.
              c.GetPositionCurves().push_back({ "", Vector3CurveWithKeys({ 0.5f, 2.0f }), 0 });
              c.GetEvents().push_back(EventAt(0.25f, "Early"));
          },
          0.25f, 2.0f },
        { "every kind of curve",
          [](AnimationClip& c) {
              // The rotation curve sets the start at -1, which shows that the range is not cut off
              // at 0. The scale curve reaches 4, but the float curve's single key at 6 sets the
              // end.
              c.GetRotationCurves().push_back({ "", RotationCurveWithKeys({ { -1.0f, Quaternionf() }, { 0.0f, Quaternionf() } }), 0 });
              c.GetScaleCurves().push_back({ "", Vector3CurveWithKeys({ 0.0f, 4.0f }), 0 });
              AnimationClip::FloatCurve f;
              f.curve.AddKey(Keyframe(6.0f, 1.0f));
              c.GetFloatCurves().push_back(f);
          },
          -1.0f, 6.0f },
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewClip();
        c.fill(*clip);
        // A clip that was never awoken keeps its initial range.
        EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip->GetRange()) << c.name;
        clip->Awake(kAwakeCreatedAtRunTime);
        EXPECT_EQ(std::make_pair(c.start, c.end), clip->GetRange()) << c.name;
    }
}

// The states that play a clip hold its range, its stop time and whether it
// has events: a reload must reach each of them, and a clip that goes must
// leave none of them pointing at it.
TEST_F(AnimationClipTest, AwakeAndDestructionTellTheStates)
{
    const int kLoop = 2;
    AnimationClip* clip = NewClip();
    clip->GetPositionCurves().push_back({ "", Vector3CurveWithKeys({ 0.0f, 1.0f }), 0 });
    clip->Awake(kAwakeLoadedFromFile);
    // The states are plain stack records, so they are destroyed when the test returns, after the
    // clip has been deleted further down.
    AnimationState once;
    once.Init("Once", clip, 0.0, kWrapModeOnce);
    AnimationState looped;
    looped.Init("Looped", clip, 0.0, kLoop);
    // Init alone put both states on the clip's user list, the list through which the clip reaches
    // them later.
    ASSERT_EQ(2u, clip->GetAnimationStateList().size());
    EXPECT_EQ(1.0f, once.GetStopTime());
    // Init leaves dirty bits set. They are cleared so that the checks below see only what the
    // second Awake adds.
    once.SetDirtyBits(0);
    looped.SetDirtyBits(0);

    // Reloaded with other keys and an event: the next Awake hands both
    // states the new range, and they bind again.
    clip->GetPositionCurves()[0].curve = Vector3CurveWithKeys({ 0.0f, 5.0f });
    clip->GetEvents().push_back(EventAt(2.0f, "Step"));
    clip->Awake(kAwakeLoadedFromFile);
    for (AnimationState* state : { &once, &looped })
    {
        SCOPED_TRACE(state->GetName());
        EXPECT_EQ(std::make_pair(0.0f, 5.0f), state->GetRange());
        EXPECT_NE(0, state->GetFlags() & AnimationState::kHasEvents);
        // Exactly the rebind bit: a reload changes the curves but not the layer, so no re-sort is
        // asked for.
        EXPECT_EQ(AnimationState::kRebindDirty, state->GetDirtyBits());
        // Cleared again so that the check after the deletion cannot pass on a bit left from the
        // reload.
        state->SetDirtyBits(0);
    }
    EXPECT_EQ(5.0f, once.GetStopTime()) << "a state that plays once stops at the new end";
    // A looping state has no stop time, whatever the new range end is.
    EXPECT_TRUE(std::isinf(looped.GetStopTime()));

    // From here on the clip pointer dangles; only the states may be used.
    DeleteObjectLowLevel(clip);
    for (AnimationState* state : { &once, &looped })
    {
        SCOPED_TRACE(state->GetName());
        EXPECT_EQ(nullptr, state->GetClip());
        // The event flag described the clip, so it has to go along with the pointer.
        EXPECT_EQ(0, state->GetFlags() & AnimationState::kHasEvents);
        EXPECT_EQ(AnimationState::kRebindDirty, state->GetDirtyBits());
    }
    // The states outlive the clip: their destructors must find no list.
}

TEST_F(AnimationClipTest, RoundTripsThroughItsStoredForm)
{
    AnimationClip* clip = NewClip("Walk");
    FillClip(*clip);
    std::vector<UInt8> bytes = WriteObjectBytes(*clip);
    // The empty name makes sure that the name checked below comes from the bytes.
    AnimationClip* read = NewClip("");
    ASSERT_TRUE(ReadObjectBytes(*read, bytes));
    // Equal bytes show that reading and writing agree with each other, but a field skipped by both
    // would go unnoticed. The field checks that follow cover that.
    EXPECT_EQ(bytes, WriteObjectBytes(*read));
    EXPECT_STREQ("Walk", read->GetName());
    ASSERT_EQ(1u, read->GetRotationCurves().size());
    EXPECT_EQ("Body/Head", read->GetRotationCurves()[0].path);
    EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), read->GetRotationCurves()[0].curve.GetKey(1).value);
    EXPECT_EQ("m_Color.r", read->GetFloatCurves()[0].attribute);
    EXPECT_EQ(23, read->GetFloatCurves()[0].classID);
    EXPECT_EQ("left foot", read->GetEvents()[0].data);
    EXPECT_EQ(1, read->GetEvents()[0].messageOptions);
    EXPECT_EQ(30.0f, read->GetSampleRate());
    EXPECT_EQ(2, read->GetWrapMode());
}

// The order of the fields is part of the stored format, so the table is compared position by
// position. Adding, removing or moving a field in the clip's transfer means changing this table
// too.
TEST_F(AnimationClipTest, TypeTreeListsTheStoredFields)
{
    AnimationClip* clip = NewClip();
    TypeTree tree;
    GenerateObjectTypeTree(*clip, tree);
    EXPECT_EQ(3, tree.m_Version);
    struct Field
    {
        const char* name;
        const char* type;
        int flags;
    };
    const Field fields[] = {
        { "m_Name", "string", 0 },
        { "m_Compressed", "bool", 0x10 },
        { "m_RotationCurves", "vector", 1 },
        { "m_CompressedRotationCurves", "vector", 1 },
        { "m_PositionCurves", "vector", 1 },
        { "m_ScaleCurves", "vector", 1 },
        { "m_FloatCurves", "vector", 1 },
        { "m_SampleRate", "float", 0 },
        { "m_WrapMode", "int", 0 },
        { "m_Events", "vector", 1 },
    };
    // Must stop the test on a mismatch: the loop below advances the child iterator once per table
    // row and would run past the end of a shorter tree.
    ASSERT_EQ(std::size(fields), tree.m_Children.size());
    auto child = tree.m_Children.begin();
    for (const Field& field : fields)
    {
        EXPECT_EQ(field.name, child->m_Name);
        EXPECT_EQ(field.type, child->m_Type) << field.name;
        // Only the low byte is compared. The alignment flag of m_Compressed has its own check
        // below.
        EXPECT_EQ(field.flags, child->m_MetaFlag & 0xFF) << field.name;
        ++child;
    }
    EXPECT_NE(0, GetTypeTreeChild(tree, "m_Compressed")->m_MetaFlag & kAlignBytesFlag);
    EXPECT_EQ("QuaternionCurve", GetTypeTreeChild(tree, "m_RotationCurves.Array.data")->m_Type);
    EXPECT_EQ("CompressedAnimationCurve", GetTypeTreeChild(tree, "m_CompressedRotationCurves.Array.data")->m_Type);
    EXPECT_EQ("AnimationCurve", GetTypeTreeChild(tree, "m_FloatCurves.Array.data.curve")->m_Type);
    EXPECT_EQ("PPtr<MonoScript>", GetTypeTreeChild(tree, "m_FloatCurves.Array.data.script")->m_Type);
    EXPECT_EQ("PPtr<Object>", GetTypeTreeChild(tree, "m_Events.Array.data.objectReferenceParameter")->m_Type);
    // The path is stored last in a curve entry, after the curve itself.
    EXPECT_EQ("path", GetTypeTreeChild(tree, "m_PositionCurves.Array.data")->m_Children.back().m_Name);
}

TEST_F(AnimationClipTest, RemappingVisitsScriptsAndEventObjectsOnly)
{
    AnimationClip* clip = NewClip();
    FillClip(*clip);
    // The pointers are made from bare instance IDs, and the table rewrites those IDs: 40 becomes
    // 140 in the float curve's script, 42 becomes 142 in the event's object reference.
    clip->GetFloatCurves()[0].script = PPtr<MonoScript>::FromInstanceID(40);
    clip->GetEvents()[0].objectReferenceParameter = PPtr<Object>::FromInstanceID(42);
    InstanceIDRemapTable table = { { 40, 140 }, { 42, 142 } };
    RemapObjectPPtrs(*clip, table);
    EXPECT_EQ(140, clip->GetFloatCurves()[0].script.GetInstanceID());
    EXPECT_EQ(142, clip->GetEvents()[0].objectReferenceParameter.GetInstanceID());
}

// Compression loses precision: times land on hundredths of a second, while values and slopes come
// back only approximately. Hence the tolerances of 0.002 for values and 0.02 for slopes.
TEST_F(AnimationClipTest, CompressedClipsReadBackOnHundredths)
{
    AnimationClip* clip = NewClip("Nod");
    const Quaternionf turned(0.0f, 0.6f, 0.0f, 0.8f);
    // The last key is the negated identity. It describes the same rotation as the first key, but
    // interpolation depends on the sign, so the sign must survive; the check on key 2 looks for
    // -1.
    clip->GetRotationCurves().push_back({ "Head", RotationCurveWithKeys({ { 0.0f, Quaternionf(0, 0, 0, 1) }, { 0.5f, turned }, { 1.25f, Quaternionf(0, 0, 0, -1) } }), 0 });
    // 0.123 does not lie on a hundredth and must come back as 0.12.
    clip->GetRotationCurves().push_back({ "Tail", RotationCurveWithKeys({ { 0.123f, Quaternionf(0, 0, 0, 1) } }), 0 });
    clip->GetRotationCurves()[0].curve.SetPostInfinity(kWrapModeLoop);
    clip->GetPositionCurves().push_back({ "", Vector3CurveWithKeys({ 0.5f, 2.0f }), 0 });
    clip->SetCompressed(true);

    std::vector<UInt8> bytes = WriteObjectBytes(*clip);
    AnimationClip* read = NewClip("");
    ASSERT_TRUE(ReadObjectBytes(*read, bytes));
    EXPECT_TRUE(read->GetCompressed());
    ASSERT_EQ(2u, read->GetRotationCurves().size());
    const AnimationClip::QuaternionCurve& head = read->GetRotationCurves()[0];
    EXPECT_EQ("Head", head.path);
    ASSERT_EQ(3, head.curve.GetKeyCount());
    const float times[] = { 0.0f, 0.5f, 1.25f };
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(times[i], head.curve.GetKey(i).time);
    EXPECT_NEAR(0.6f, head.curve.GetKey(1).value.y, 0.002f);
    EXPECT_NEAR(0.8f, head.curve.GetKey(1).value.w, 0.002f);
    EXPECT_NEAR(-1.0f, head.curve.GetKey(2).value.w, 0.002f);
    EXPECT_NEAR(0.5f, head.curve.GetKey(0).inSlope.x, 0.02f);
    EXPECT_EQ(kWrapModeLoop, head.curve.GetPostInfinity());
    EXPECT_FLOAT_EQ(0.12f, read->GetRotationCurves()[1].curve.GetKey(0).time);
    // Only rotation curves have a compressed list; position curves are stored plainly even in a
    // compressed clip.
    EXPECT_EQ(1u, read->GetPositionCurves().size());
    // The compressed form writes the same bytes again.
    EXPECT_EQ(bytes, WriteObjectBytes(*read));
}

// Both curves have a negative key, yet each write logs one message for the whole clip: two writes,
// two messages.
TEST_F(AnimationClipTest, NegativeRotationTimesAreReportedOncePerWrite)
{
    AnimationClip* clip = NewClip("Early");
    clip->GetRotationCurves().push_back({ "A", RotationCurveWithKeys({ { -0.5f, Quaternionf() }, { 1.0f, Quaternionf() } }), 0 });
    clip->GetRotationCurves().push_back({ "B", RotationCurveWithKeys({ { -0.25f, Quaternionf() } }), 0 });
    clip->SetCompressed(true);

    // Static so that the callback, a lambda without captures, can reach it. It keeps its contents
    // between runs of the test and is therefore cleared first.
    static std::vector<std::string> s_Messages;
    s_Messages.clear();
    SetLogCallback([](const std::string& message, const std::string&, LogType type) {
        if (type == kLogTypeLog)
            s_Messages.push_back(message);
    }, false);
    std::vector<UInt8> bytes = WriteObjectBytes(*clip);
    WriteObjectBytes(*clip);
    SetLogCallback(nullptr, false);
    ASSERT_EQ(2u, s_Messages.size());
    EXPECT_EQ("Animation Clip Early contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!",
              s_Messages[0]);

    // The keys come back shifted so that the earliest lies at 0.
    AnimationClip* read = NewClip("");
    ASSERT_TRUE(ReadObjectBytes(*read, bytes));
    // The earliest time is -0.5, so the keys of curve A move by 0.5: -0.5 becomes 0 and 1.0
    // becomes 1.5.
    EXPECT_FLOAT_EQ(0.0f, read->GetRotationCurves()[0].curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.5f, read->GetRotationCurves()[0].curve.GetKey(1).time);

    // Uncompressed clips keep negative times and say nothing.
    clip->SetCompressed(false);
    s_Messages.clear();
    WriteObjectBytes(*clip);
    EXPECT_TRUE(s_Messages.empty());
}

namespace
{
// The stored layout of a compressed clip, written field by field, so that a
// file can hold what the clip itself never writes.
struct StoredCompressedClip
{
    // Bytes are read back by position, so the member names need not match the clip's, but the
    // order and types of the transferred fields must.
    DECLARE_SERIALIZE_NO_PPTR(StoredCompressedClip)
    std::string name = "Stored";
    bool compressed = true;
    std::vector<AnimationClip::QuaternionCurve> rotations;
    std::vector<CompressedAnimationCurve> compressedRotations;
    std::vector<AnimationClip::Vector3Curve> positions;
    std::vector<AnimationClip::Vector3Curve> scales;
    std::vector<AnimationClip::FloatCurve> floats;
    float sampleRate = 60.0f;
    int wrapMode = 0;
    std::vector<AnimationEvent> events;
};

template<class TransferFunction>
void StoredCompressedClip::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(compressed);
    // The clip aligns after its one-byte bool as well. Without this step the clip would look for
    // the first list at the wrong offset.
    transfer.Align();
    TRANSFER(rotations);
    TRANSFER(compressedRotations);
    TRANSFER(positions);
    TRANSFER(scales);
    TRANSFER(floats);
    TRANSFER(sampleRate);
    TRANSFER(wrapMode);
    TRANSFER(events);
}

// Packs identity rotations at the given times, using the same compression function as real curves,
// so that a test can then alter the packed result.
CompressedAnimationCurve CompressedCurve(const char* path, std::initializer_list<float> times)
{
    AnimationCurveQuat curve;
    for (float time : times)
        curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf()));
    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, curve.GetKeys().data(), curve.GetKeys().size(), 2, 2, path);
    return compressed;
}
} // namespace

TEST_F(AnimationClipTest, ACompressedClipIgnoresItsPlainRotationList)
{
    StoredCompressedClip stored;
    // Both lists are filled, under different paths, so the path that comes back tells which list
    // was used.
    stored.rotations.push_back({ "Plain", RotationCurveWithKeys({ { 0.0f, Quaternionf() } }), 0 });
    stored.compressedRotations.push_back(CompressedCurve("Packed", { 0.0f, 0.5f }));
    std::vector<UInt8> bytes = WriteToBytes(stored);
    AnimationClip* clip = NewClip();
    ASSERT_TRUE(ReadObjectBytes(*clip, bytes));
    ASSERT_EQ(1u, clip->GetRotationCurves().size());
    EXPECT_EQ("Packed", clip->GetRotationCurves()[0].path);

    // And a plain clip ignores a compressed list.
    stored.compressed = false;
    bytes = WriteToBytes(stored);
    // Read into the clip that already holds the packed curve: a size of 1 shows that reading
    // replaces the list and does not add to it.
    ASSERT_TRUE(ReadObjectBytes(*clip, bytes));
    ASSERT_EQ(1u, clip->GetRotationCurves().size());
    EXPECT_EQ("Plain", clip->GetRotationCurves()[0].path);
}

TEST_F(AnimationClipTest, CompressedCurvesWhoseCountsDisagreeAreLeftOut)
{
    struct Case
    {
        const char* name;
        std::function<void(CompressedAnimationCurve&)> damage;
    };
    // Each case changes a stored count and leaves the packed bytes alone. With the three keys of
    // the bad curve, the first case claims four times for three values.
    const Case cases[] = {
        { "more times than values", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems += 1; } },
        { "more values than their bytes", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems += 5; } },
        { "too few slopes", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems -= 1; } },
        { "a huge count", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 0x7FFFFFFF; } },
    };
    for (const Case& c : cases)
    {
        StoredCompressedClip stored;
        // An undamaged curve sits beside the bad one to show that only the damaged entry is
        // dropped, not the whole list.
        stored.compressedRotations.push_back(CompressedCurve("Good", { 0.0f, 1.0f }));
        stored.compressedRotations.push_back(CompressedCurve("Bad", { 0.0f, 0.5f, 1.0f }));
        c.damage(stored.compressedRotations.back());
        std::vector<UInt8> bytes = WriteToBytes(stored);

        // Static for the lambda's sake, and reset on each pass so that the count belongs to one
        // case.
        static int s_Errors;
        s_Errors = 0;
        SetLogCallback([](const std::string& message, const std::string&, LogType type) {
            // Counts only errors that name the damaged curve by its quoted path; other log output
            // does not affect the result.
            if (type == kLogTypeError && message.find("'Bad'") != std::string::npos)
                ++s_Errors;
        }, false);
        AnimationClip* clip = NewClip();
        ReadObjectBytes(*clip, bytes);
        // The callback is removed before the assertions, because a failing ASSERT returns at once
        // and would leave it installed for later tests.
        SetLogCallback(nullptr, false);
        EXPECT_EQ(1, s_Errors) << c.name;
        ASSERT_EQ(1u, clip->GetRotationCurves().size()) << c.name;
        EXPECT_EQ("Good", clip->GetRotationCurves()[0].path) << c.name;
        EXPECT_EQ(2, clip->GetRotationCurves()[0].curve.GetKeyCount()) << c.name;
    }
}

namespace
{
// Turns the file and local ID into an instance ID and resolves it, which loads the object. Gives
// null both when nothing could be loaded and when the object is of another type.
template<class T>
T* LoadFromFile(PersistentManager& manager, const std::string& file, int localID)
{
    return dynamic_cast<T*>(PPtr<Object>::FromInstanceID(manager.InstanceIDFromPathAndLocalID(file, localID)).Resolve());
}
} // namespace

TEST_F(AnimationClipTest, ClipsAndCurvesRoundTripThroughASerializedFile)
{
    ScratchFolder folder;
    SetBasePath(folder.Path());
    auto manager = std::make_unique<PathNamePersistentManager>(0, 2);

    AnimationClip* clip = NewClip("Walk");
    FillClip(*clip);
    // Taken now because the clip is deleted before the file is loaded again.
    const std::vector<UInt8> clipBytes = WriteObjectBytes(*clip);
    AnimationClip* compressed = NewClip("Packed");
    FillClip(*compressed);
    compressed->SetCompressed(true);
    CurveImageHolder* holder = NewObject<CurveImageHolder>();
    // A key is four floats, 16 bytes, so offset 16 skips exactly one key and the three that follow
    // belong to the holder.
    holder->m_ImageKeyCount = 3;
    holder->m_ImageOffset = 16;
    // The local IDs 1 to 3 are the ones used to find the objects again after loading.
    ASSERT_TRUE(manager->MakeObjectPersistent(clip->GetInstanceID(), "anim.assets", 1));
    ASSERT_TRUE(manager->MakeObjectPersistent(compressed->GetInstanceID(), "anim.assets", 2));
    ASSERT_TRUE(manager->MakeObjectPersistent(holder->GetInstanceID(), "anim.assets", 3));
    ASSERT_TRUE(manager->WriteFile("anim.assets"));
    // The image: one key before the three the holder names.
    const Keyframe imageKeys[4] = { Keyframe(-9, -9), Keyframe(0, 1, 0, 0), Keyframe(1, 3, 0, 0), Keyframe(2, 5, 0, 0) };
    // Written as raw memory, next to the serialized file and under its name plus a suffix. It has
    // to exist before the holder is loaded.
    ASSERT_TRUE(WriteWholeFile(imageKeys, sizeof(imageKeys), folder.Path() + "/anim.assets.resourceImage"));

    // With the live objects gone, the lookups below must read from the file. The earlier pointers
    // dangle from here on.
    DeleteAllObjectsKeepingFiles();
    manager = std::make_unique<PathNamePersistentManager>(0, 2);
    AnimationClip* loaded = LoadFromFile<AnimationClip>(*manager, "anim.assets", 1);
    AnimationClip* loadedCompressed = LoadFromFile<AnimationClip>(*manager, "anim.assets", 2);
    CurveImageHolder* loadedHolder = LoadFromFile<CurveImageHolder>(*manager, "anim.assets", 3);
    ASSERT_NE(nullptr, loaded);
    ASSERT_NE(nullptr, loadedCompressed);
    ASSERT_NE(nullptr, loadedHolder);
    EXPECT_EQ(clipBytes, WriteObjectBytes(*loaded));
    // A range other than 0 to 0 shows that loading also awoke the clip.
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), loaded->GetRange());
    EXPECT_EQ(1u, loadedCompressed->GetRotationCurves().size());

    // The holder's keys are the image's bytes, and stay valid after the file closes.
    AnimationCurve& curve = loadedHolder->m_Curve;
    // The curve points into the image and has no copy of its own until it is edited.
    EXPECT_FALSE(curve.OwnsKeys());
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(kWrapModeLoop, curve.GetPreInfinity());
    manager->UnloadStream("anim.assets");
    // Halfway between the keys (0, 1) and (1, 3) with zero slopes, the curve passes through the
    // mean, 2.
    EXPECT_FLOAT_EQ(2.0f, curve.Evaluate(0.5f));
    // Time 7 lies past the last key at 2, so the clamp returns that key's value.
    EXPECT_EQ(5.0f, curve.Evaluate(7.0f));
    // Editing copies them first.
    EXPECT_EQ(3, curve.AddKey(Keyframe(3, 7)));
    EXPECT_TRUE(curve.OwnsKeys());
    EXPECT_EQ(4, curve.GetKeyCount());

    // Objects go first, then the manager that loaded them, both while the scratch folder still
    // exists.
    DeleteAllObjectsKeepingFiles();
    manager.reset();
}

// Cuts the bytes at each length from 0 to one short of the full size. Every cut must fail the
// read, and the partly filled clip must still stand up to Awake, a range query and curve
// evaluation.
TEST_F(AnimationClipTest, TruncatedStoredClipsFailTheReadWithoutHarm)
{
    for (bool compressed : { false, true })
    {
        AnimationClip* clip = NewClip("Walk");
        FillClip(*clip);
        clip->SetCompressed(compressed);
        const std::vector<UInt8> bytes = WriteObjectBytes(*clip);
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            std::vector<UInt8> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            AnimationClip* read = NewClip("");
            EXPECT_FALSE(ReadObjectBytes(*read, truncated)) << length;
            read->Awake(kAwakeLoadedFromFile);
            read->GetRange();
            // Whatever rotation curves the failed read left behind are evaluated, including any
            // that are incomplete or have no keys.
            for (AnimationClip::QuaternionCurve& rotation : read->GetRotationCurves())
                rotation.curve.EvaluateClamped(0.5f);
            // Deleted within the loop, since there is one clip for each byte of the stored form
            // and they would otherwise pile up until TearDown.
            DeleteObjectLowLevel(read);
        }
    }
}
