/*
 * Tests how behaviours join, leave and are walked by the behaviour managers, plus the saved
 * enabled flag and the choice of the main camera. Most tests attach probe behaviours to game
 * objects, run a manager's pass and compare the visit log with an expected list. The walk is
 * tested twice: by a table of single changes with exact orders, and by a random run checked
 * against a record of who belonged to each pass. The managers and the log are shared by all tests,
 * so each test starts with an empty log and ends by deleting its objects.
 */
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/Tests/BehaviourTestSupport.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Quarn::GameObject;

namespace
{
typedef std::vector<std::string> Visited;

class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBehaviourTestsInitialized();
        TakeVisits();
    }
    void TearDown() override { DestroyAllTestObjects(); }
};

// Deletes a behaviour the way a destroy does: off its game object, then gone.
void DestroyBehaviour(ProbeBehaviour& behaviour)
{
    // Fetched first, while the behaviour is still attached; the deletion comes last because the
    // index lookup and the removal need a live component.
    GameObject& gameObject = behaviour.GetGameObject();
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&behaviour));
    DeleteObjectLowLevel(&behaviour);
}

// Only the behaviour manager's pass runs, not the fixed, late or update manager's. Taking the log
// empties it, so each call returns the visits of its own frame alone.
Visited RunFrame()
{
    GetBehaviourManager().Update();
    return TakeVisits();
}
} // namespace

// Walks one behaviour through a chain of steps, each starting from the state the previous one
// left, so the rows cannot be reordered. It is in the manager only while its flag is set and its
// game object is active.
TEST_F(BehaviourTest, MembershipFollowsTheEnabledFlagAndTheGameObject)
{
    GameObject* inactive = NewRunTimeGameObject("Inactive", false);
    ProbeBehaviour* behaviour = AddTestBehaviour(*inactive, "A");
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());

    struct Step
    {
        const char* name;
        void (*action)(ProbeBehaviour& b);
        bool enabled;
        bool added;
        // Running totals since creation, not per step: after "reactivate" they are 2 and 1, for
        // two activations and one deactivation. A redundant join or leave shows up here even where
        // the final state is right.
        int adds;
        int removes;
    };
    const Step steps[] = {
        { "disable on an inactive game object", [](ProbeBehaviour& b) { b.SetEnabled(false); }, false, false, 0, 0 },
        { "enable on an inactive game object", [](ProbeBehaviour& b) { b.SetEnabled(true); }, true, false, 0, 0 },
        { "activate the game object", [](ProbeBehaviour& b) { b.GetGameObject().Activate(); }, true, true, 1, 0 },
        { "enable twice", [](ProbeBehaviour& b) { b.SetEnabled(true); b.SetEnabled(true); }, true, true, 1, 0 },
        { "deactivate keeps the flag", [](ProbeBehaviour& b) { b.GetGameObject().Deactivate(kNormalDeactivate); }, true, false, 1, 1 },
        { "reactivate", [](ProbeBehaviour& b) { b.GetGameObject().Activate(); }, true, true, 2, 1 },
        { "awake again changes nothing", [](ProbeBehaviour& b) { b.Awake(kAwakeActivated); }, true, true, 2, 1 },
        { "disable", [](ProbeBehaviour& b) { b.SetEnabled(false); }, false, false, 2, 2 },
        { "activation does not add a disabled one", [](ProbeBehaviour& b) {
              // The flag is off throughout, so neither call may touch the manager and the totals
              // stay at 2 and 2.
              b.GetGameObject().Deactivate(kNormalDeactivate);
              b.GetGameObject().Activate();
          }, false, false, 2, 2 },
    };
    for (const Step& step : steps)
    {
        step.action(*behaviour);
        EXPECT_EQ(behaviour->GetEnabled(), step.enabled) << step.name;
        EXPECT_EQ(behaviour->IsAddedToManager(), step.added) << step.name;
        EXPECT_EQ(behaviour->m_AddCount, step.adds) << step.name;
        EXPECT_EQ(behaviour->m_RemoveCount, step.removes) << step.name;
        // The list node must agree with the behaviour's own idea of being added.
        EXPECT_EQ(behaviour->m_UpdateNode.IsInList(), step.added) << step.name;
    }
}

// A joins all four managers and B only the late one. The log ends with a second plain "A" because
// the update manager calls Update, just as the behaviour manager does.
TEST_F(BehaviourTest, EachManagerCallsItsOwnSlot)
{
    GameObject* go = NewRunTimeGameObject("All");
    AddTestBehaviour(*go, "A", 0, kJoinBehaviourManager | kJoinFixedManager | kJoinLateManager | kJoinUpdateManager);
    AddTestBehaviour(*go, "B", 0, kJoinLateManager);
    GetBehaviourManager().Update();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    GetUpdateManager().Update();
    EXPECT_EQ(TakeVisits(), (Visited{ "A", "Fixed A", "Late A", "Late B", "A" }));
    EXPECT_EQ(GetLateBehaviourManager().GetActiveCount(), 2u);
}

// Equal keys keep the order of joining: "zero" runs before "zeroAgain", although three other
// behaviours joined around them.
TEST_F(BehaviourTest, LowerKeysRunFirstWhateverTheOrderOfJoining)
{
    GameObject* go = NewRunTimeGameObject("Keys");
    AddTestBehaviour(*go, "zero", 0);
    AddTestBehaviour(*go, "five", 5);
    AddTestBehaviour(*go, "minusTen", -10);
    AddTestBehaviour(*go, "zeroAgain", 0);
    AddTestBehaviour(*go, "minusOne", -1);
    EXPECT_EQ(RunFrame(), (Visited{ "minusTen", "minusOne", "zero", "zeroAgain", "five" }));
}

namespace
{
// 0 outside the measured frames, which keeps the hooks idle in the quiet frame; 1 in the frame
// that makes the change and 2 in the one after.
int gFrame = 0;

// Runs action during the first frame only.
std::function<void(ProbeBehaviour&)> InFirstFrame(std::function<void()> action)
{
    // The action is captured by value, since the parameter is gone by the time the hook runs.
    return [action](ProbeBehaviour&) {
        if (gFrame == 1)
            action();
    };
}

// The hooks hold a reference to this, so it must outlive every frame of its scenario. Pointers to
// destroyed behaviours stay in the map; only first-frame actions read them.
struct Cast
{
    GameObject* go;
    GameObject* other;
    std::map<std::string, ProbeBehaviour*> b;
};
} // namespace

// Each scenario makes its change from inside the walk and states the visits of that frame and of
// the next. One that leaves before its turn is not visited, one that joins waits for the next
// frame, and the others run once. Leaving and joining again counts as a new join: when A switches
// B off and on, the frames are A, C and then A, C, B.
TEST_F(BehaviourTest, ChangesDuringAWalkNeverSkipOrRepeatAnyone)
{
    struct Scenario
    {
        const char* name;
        void (*arrange)(Cast& cast);
        Visited frame1;
        Visited frame2;
    };
    const Scenario scenarios[] = {
        { "nothing changes", [](Cast&) {}, { "A", "B", "C" }, { "A", "B", "C" } },
        { "A disables itself",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.b["A"]->SetEnabled(false); }); },
          { "A", "B", "C" }, { "B", "C" } },
        { "A disables B before its turn",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.b["B"]->SetEnabled(false); }); },
          { "A", "C" }, { "A", "C" } },
        { "B disables A after its turn",
          [](Cast& c) { c.b["B"]->m_OnUpdate = InFirstFrame([&c] { c.b["A"]->SetEnabled(false); }); },
          { "A", "B", "C" }, { "B", "C" } },
        { "A enables D, which waits for the next frame",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.b["D"]->SetEnabled(true); }); },
          { "A", "B", "C" }, { "A", "B", "C", "D" } },
        { "A disables and re-enables B",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.b["B"]->SetEnabled(false); c.b["B"]->SetEnabled(true); }); },
          { "A", "C" }, { "A", "C", "B" } },
        { "B disables and re-enables itself",
          [](Cast& c) { c.b["B"]->m_OnUpdate = InFirstFrame([&c] { c.b["B"]->SetEnabled(false); c.b["B"]->SetEnabled(true); }); },
          { "A", "B", "C" }, { "A", "C", "B" } },
        { "A destroys B",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { DestroyBehaviour(*c.b["B"]); }); },
          { "A", "C" }, { "A", "C" } },
        { "B destroys itself",
          [](Cast& c) { c.b["B"]->m_OnUpdate = InFirstFrame([&c] { DestroyBehaviour(*c.b["B"]); }); },
          { "A", "B", "C" }, { "A", "C" } },
        { "C destroys A",
          [](Cast& c) { c.b["C"]->m_OnUpdate = InFirstFrame([&c] { DestroyBehaviour(*c.b["A"]); }); },
          { "A", "B", "C" }, { "B", "C" } },
        { "A enables E under a new lower key",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.b["E"]->SetEnabled(true); }); },
          { "A", "B", "C" }, { "E", "A", "B", "C" } },
        { "A deactivates C's game object",
          [](Cast& c) { c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.other->Deactivate(kNormalDeactivate); }); },
          { "A", "B" }, { "A", "B" } },
        { "A deactivates C's game object and B activates it again",
          [](Cast& c) {
              // C sits on the other game object, so it leaves before its turn and rejoins while B
              // runs. The rejoin must not earn it a visit in this frame: A, B, then A, B, C.
              c.b["A"]->m_OnUpdate = InFirstFrame([&c] { c.other->Deactivate(kNormalDeactivate); });
              c.b["B"]->m_OnUpdate = InFirstFrame([&c] { c.other->Activate(); });
          },
          { "A", "B" }, { "A", "B", "C" } },
        { "A destroys B and C and enables D",
          [](Cast& c) {
              // Removes everything that was still to come in the walk, which must then end after A
              // instead of following a removed node or going on to D.
              c.b["A"]->m_OnUpdate = InFirstFrame([&c] {
                  DestroyBehaviour(*c.b["B"]);
                  DestroyBehaviour(*c.b["C"]);
                  c.b["D"]->SetEnabled(true);
              });
          },
          { "A" }, { "A", "D" } },
        { "A enables D and integrates the lists: D waits behind A",
          [](Cast& c) {
              // Integrating here puts D into the active list in the middle of the walk, directly
              // behind A. Frame 1 must still pass over it, and it keeps that place: A, D, B, C in
              // frame 2.
              c.b["A"]->m_OnUpdate = InFirstFrame([&c] {
                  c.b["D"]->SetEnabled(true);
                  GetBehaviourManager().IntegrateLists();
              });
          },
          { "A", "B", "C" }, { "A", "D", "B", "C" } },
        { "A runs the walk itself, which finds only A",
          [](Cast& c) {
              // Shared rather than captured by value, because Update runs a copy of the hook and a
              // change to a plain bool would be lost with that copy. Without the flag the inner
              // walk would call this hook again without end, as gFrame is still 1.
              auto once = std::make_shared<bool>(false);
              c.b["A"]->m_OnUpdate = InFirstFrame([once] {
                  if (*once)
                      return;
                  *once = true;
                  // The inner pass visits A a second time and ends; the outer one then goes on
                  // with B and C, which gives A, A, B, C.
                  GetBehaviourManager().Update();
              });
          },
          { "A", "A", "B", "C" }, { "A", "B", "C" } },
    };

    // Each also after a quiet frame: a walk that follows the order copied
    // from the lists must meet every change as the walk on the lists does.
    for (const bool afterQuietFrame : { false, true })
    {
        for (const Scenario& scenario : scenarios)
        {
            Cast cast;
            cast.go = NewRunTimeGameObject("Walk");
            cast.other = NewRunTimeGameObject("Other");
            cast.b["A"] = AddTestBehaviour(*cast.go, "A");
            cast.b["B"] = AddTestBehaviour(*cast.go, "B");
            cast.b["C"] = AddTestBehaviour(*cast.other, "C");
            cast.b["D"] = AddTestBehaviour(*cast.go, "D");
            // D and E join on being attached and leave again here, so both are outside the manager
            // when the frames begin. E's key of -10 puts it ahead of A once it is enabled.
            cast.b["D"]->SetEnabled(false);
            cast.b["E"] = AddTestBehaviour(*cast.go, "E", -10);
            cast.b["E"]->SetEnabled(false);
            scenario.arrange(cast);
            if (afterQuietFrame)
            {
                EXPECT_EQ(RunFrame(), (Visited{ "A", "B", "C" })) << scenario.name;
            }

            gFrame = 1;
            EXPECT_EQ(RunFrame(), scenario.frame1) << scenario.name << (afterQuietFrame ? ", after a quiet frame" : "");
            gFrame = 2;
            EXPECT_EQ(RunFrame(), scenario.frame2) << scenario.name << (afterQuietFrame ? ", after a quiet frame" : "");
            gFrame = 0;
            // TearDown runs only once for the whole table, so each scenario clears its own
            // objects; otherwise they would be visited in the next one.
            DestroyAllTestObjects();
        }
    }
}

namespace
{
// The checker of the random walk: who was a member when the pass began, who
// left or joined since, who was visited.
struct PassRecord
{
    // Keyed by address, so a destroyed behaviour has to be taken out: one created later may get
    // the same address.
    std::map<ProbeBehaviour*, int> visits;
    std::vector<ProbeBehaviour*> membersAtStart;
    std::vector<ProbeBehaviour*> leftBeforeVisit;
};

// Set only while a pass runs. The hook dereferences it unchecked, so no probe may be updated
// outside that span.
PassRecord* gPass = nullptr;

// A small deterministic generator, so a failure repeats.
struct Random
{
    // Must not start at 0: the shifts and xors would then yield 0 for ever.
    std::uint32_t state;
    std::uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // From 0 to n - 1; n must be positive. The remainder is taken unsigned, so it cannot come out
    // negative.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};
} // namespace

// Every visited behaviour makes up to two random changes, over 300 passes. A member at the start
// of a pass must be visited once, or not at all if it left before its turn; one that joins during
// the pass must not be visited in it.
TEST_F(BehaviourTest, RandomChangesDuringWalksVisitEachMemberExactlyOncePerPass)
{
    Random random{ 0x1234567u };
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < 4; ++i)
        gameObjects.push_back(NewRunTimeGameObject("Walker"));
    std::vector<ProbeBehaviour*> live;

    // The doubled 0 makes equal keys common, so that many behaviours share a key.
    const int keys[] = { -2, 0, 0, 3 };
    // Declared ahead of create because the two need each other: create copies it into each new
    // behaviour, and it calls create. It must be assigned before the first create, or that
    // behaviour would get an empty hook.
    std::function<void(ProbeBehaviour&)> chaos;
    const auto create = [&] {
        ProbeBehaviour* b = AddTestBehaviour(*gameObjects[random.Below(4)], "x", keys[random.Below(4)]);
        b->m_OnUpdate = chaos;
        live.push_back(b);
    };
    chaos = [&](ProbeBehaviour& self) {
        // The visit itself is checked first.
        PassRecord& pass = *gPass;
        EXPECT_TRUE(self.IsAddedToManager());
        // Also fails for one that left and came back, if it was not a member when the pass began;
        // the next check covers members that left and came back.
        EXPECT_EQ(std::count(pass.membersAtStart.begin(), pass.membersAtStart.end(), &self), 1) << "visited a behaviour that joined during the pass";
        EXPECT_EQ(std::count(pass.leftBeforeVisit.begin(), pass.leftBeforeVisit.end(), &self), 0) << "visited a behaviour after it left";
        ++pass.visits[&self];

        for (int n = random.Below(3); n > 0; --n)
        {
            // Values 3 to 5 fall to the default, so half of the changes create a behaviour, up to
            // the limit of 60.
            switch (random.Below(6))
            {
            case 0: {
                ProbeBehaviour* target = live[random.Below(static_cast<int>(live.size()))];
                // Recorded before the toggle, while IsAddedToManager still tells the old state.
                // One already visited is left out, as its visit counts. One that joined in this
                // pass may be entered too, without effect, since the final check goes over
                // membersAtStart.
                if (target->IsAddedToManager() && pass.visits.count(target) == 0)
                    pass.leftBeforeVisit.push_back(target);
                target->SetEnabled(!target->GetEnabled());
                break;
            }
            case 1: {
                GameObject* target = gameObjects[random.Below(4)];
                if (target->IsActive())
                {
                    // Deactivating takes all components of the game object out at once, so each
                    // unvisited one is recorded first. The cast relies on every component here
                    // being a ProbeBehaviour.
                    for (int i = 0; i < target->GetComponentCount(); ++i)
                    {
                        ProbeBehaviour* b = static_cast<ProbeBehaviour*>(target->GetComponentPtrAtIndex(i));
                        if (b->IsAddedToManager() && pass.visits.count(b) == 0)
                            pass.leftBeforeVisit.push_back(b);
                    }
                    target->Deactivate(kNormalDeactivate);
                }
                else
                    target->Activate();
                break;
            }
            case 2:
                // Keeps at least four alive, so that picking from live never asks for a number
                // below 0.
                if (live.size() > 4)
                {
                    const int index = random.Below(static_cast<int>(live.size()));
                    ProbeBehaviour* target = live[index];
                    if (target == &self)
                        break; // the caller still runs; a self-destroy is covered by the table above
                    // All uses of the pointer as a member go before the object does: a destroyed
                    // behaviour is owed no visit, and its address may return with a new one.
                    live.erase(live.begin() + index);
                    pass.visits.erase(target);
                    pass.membersAtStart.erase(std::remove(pass.membersAtStart.begin(), pass.membersAtStart.end(), target), pass.membersAtStart.end());
                    DestroyBehaviour(*target);
                }
                break;
            default:
                if (live.size() < 60)
                    create();
                break;
            }
        }
    };
    for (int i = 0; i < 30; ++i)
        create();

    for (int frame = 0; frame < 300; ++frame)
    {
        // Between frames about half of what was switched off comes back, so
        // that every pass has plenty of members to disturb.
        for (GameObject* go : gameObjects)
        {
            if (!go->IsActive() && random.Below(2) == 0)
                go->Activate();
        }
        for (ProbeBehaviour* b : live)
        {
            if (!b->GetEnabled() && random.Below(2) == 0)
                b->SetEnabled(true);
        }

        PassRecord pass;
        // Merges the joins queued by the last pass and by the loops above, so the members noted
        // next are already in the lists when the pass begins.
        GetBehaviourManager().IntegrateLists();
        for (ProbeBehaviour* b : live)
        {
            if (b->IsAddedToManager())
                pass.membersAtStart.push_back(b);
        }
        gPass = &pass;
        RunFrame();
        gPass = nullptr;

        for (ProbeBehaviour* b : pass.membersAtStart)
        {
            const bool left = std::count(pass.leftBeforeVisit.begin(), pass.leftBeforeVisit.end(), b) != 0;
            const int visits = pass.visits.count(b) != 0 ? pass.visits[b] : 0;
            // 0 for a member that stayed means it was skipped, 2 that it was repeated.
            EXPECT_EQ(visits, left ? 0 : 1) << "frame " << frame;
        }
        // Stops at the first bad frame, as later ones would only repeat the failure.
        if (HasFailure())
            break;
    }
}

// Uses a manager of its own and the fixed nodes, which these probes leave unused. One node is
// integrated and the other still waits to be, so the destructor has to unlink both kinds; only the
// first counts as active.
TEST_F(BehaviourTest, DestroyingAManagerLeavesItsNodesUnlinked)
{
    GameObject* go = NewRunTimeGameObject("Orphans");
    ProbeBehaviour* active = AddTestBehaviour(*go, "A");
    ProbeBehaviour* pending = AddTestBehaviour(*go, "B");
    auto manager = std::make_unique<BehaviourManager>();
    manager->AddBehaviour(active->m_FixedNode, 0);
    manager->IntegrateLists();
    manager->AddBehaviour(pending->m_FixedNode, 7);
    EXPECT_EQ(manager->GetActiveCount(), 1u);
    manager.reset();
    EXPECT_FALSE(active->m_FixedNode.IsInList());
    EXPECT_FALSE(pending->m_FixedNode.IsInList());
    // The added flag concerns the shared managers, which the destroyed one must not affect.
    EXPECT_TRUE(active->IsAddedToManager());
}

TEST_F(BehaviourTest, EnabledFlagRoundTrips)
{
    GameObject* go = NewRunTimeGameObject("Saved");
    ProbeBehaviour* behaviour = AddTestBehaviour(*go, "A");
    // A new behaviour is enabled, so the false read back below can only come from the saved bytes.
    behaviour->SetEnabled(false);

    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    EXPECT_EQ(bytes.size(), 12u); // the game object's reference, then the flag aligned
    ProbeBehaviour* copy = static_cast<ProbeBehaviour*>(Object::Produce(ProbeBehaviour::GetClassIDStatic()));
    {
        MemoryCacher cache(bytes);
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(bytes.size()));
        copy->TransferBinaryRead(transfer);
        // The reader must stop exactly where the writer did; a field read with another size or
        // alignment would end elsewhere.
        EXPECT_EQ(transfer.End(), 12);
    }
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetGameObjectPtr(), go);
    // Writing the copy again must give the same bytes, which also covers the game object's
    // reference: the copy was never attached.
    const std::vector<UInt8> again = WriteObjectBytes(*copy);
    EXPECT_EQ(again, bytes);

    TypeTree tree;
    GenerateObjectTypeTree(*behaviour, tree);
    const TypeTree* enabled = GetTypeTreeChild(tree, "m_Enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->m_Type, "UInt8");
    // Both bits of the mask must be set; other bits are ignored.
    EXPECT_EQ(enabled->m_MetaFlag & 0x101, 0x101);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_GameObject");
}

// Adds the candidates one at a time: a tagged object with a disabled camera, an untagged one with
// an enabled camera and a tagged one without a camera. None of them may be returned, nor may any
// end the search, as the second tagged camera behind them is then found.
TEST_F(BehaviourTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera)
{
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject* first = NewRunTimeGameObject("First camera");
    first->SetTag(5);
    Camera* disabled = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic()));
    first->AddComponentInternal(disabled);
    disabled->SetEnabled(false);

    GameObject* untaggedCamera = NewRunTimeGameObject("Untagged camera");
    untaggedCamera->AddComponentInternal(static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic())));
    GameObject* noCamera = NewRunTimeGameObject("No camera");
    noCamera->SetTag(5);
    EXPECT_EQ(FindMainCamera(), nullptr);

    GameObject* second = NewRunTimeGameObject("Second camera");
    second->SetTag(5);
    Camera* enabled = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic()));
    second->AddComponentInternal(enabled);
    EXPECT_EQ(FindMainCamera(), enabled);
    // Once enabled, the earlier camera wins over the one found before, so the result depends on
    // the state at each call and not on which was enabled first.
    disabled->SetEnabled(true);
    EXPECT_EQ(FindMainCamera(), disabled);
}
