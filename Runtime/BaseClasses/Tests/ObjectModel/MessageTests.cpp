/*
 * Tests how messages are numbered, registered per class and delivered, and how notifications reach
 * their observers. Ordinary messages and notifications are numbered separately, each in name
 * order, so the same ID can stand for one of either kind. The handler, the registered identifiers,
 * the manager table and the event log are shared by the process, so the fixtures set them up once
 * or clear them around each test. Identifiers constructed inside a test take part in the numbering
 * only while they are in scope.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class MessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // Throws away anything logged earlier, so that a later TakeEvents returns only what this
        // test caused.
        TakeEvents();
    }
    void TearDown() override { DestroyAllObjectModelObjects(); }
};
} // namespace

TEST_F(MessageTest, OrdinaryMessagesAreNumberedInNameOrder)
{
    // The position is the message ID, so a new message shifts the IDs of those sorted after it,
    // including the literal IDs checked below. A name that is a prefix of another comes first:
    // "OnFailedToConnect" is 18 and "OnFailedToConnectToMasterServer" is 19.
    const char* const expected[] = {
        "ForceRecreateCollider", "OnApplicationFocus", "OnApplicationPause", "OnApplicationQuit", "OnBecameInvisible",
        "OnBecameVisible", "OnCollisionEnter", "OnCollisionExit", "OnCollisionStay", "OnConnectedToServer",
        "OnControllerColliderHit", "OnDidAddComponent", "OnDidModifyMesh", "OnDidModifyMeshBounds", "OnDidModifyMeshDelete",
        "OnDidModifyMeshValidity", "OnDisconnectedFromMasterServer", "OnDisconnectedFromServer", "OnFailedToConnect",
        "OnFailedToConnectToMasterServer", "OnJointBreak", "OnLayersChanged", "OnLevelWasLoaded", "OnMasterServerEvent",
        "OnParticleCollision", "OnPlayerConnected", "OnPlayerDisconnected", "OnPostRender", "OnPreCull", "OnPreRender",
        "OnServerInitialized", "OnTerrainChanged", "OnTransformChanged", "OnTriggerEnter", "OnTriggerExit", "OnTriggerStay",
        "OnWillRenderObject", "SetLightmapIndex", "ShiftLightmapIndex",
    };
    const MessageHandler& handler = GetMessageHandler();
    ASSERT_EQ(handler.GetMessageCount(), 39);
    for (int i = 0; i < 39; ++i)
    {
        EXPECT_STREQ(handler.GetMessageName(i), expected[i]) << i;
        EXPECT_EQ(handler.MessageNameToIndex(expected[i]), i);
    }
    EXPECT_EQ(kForceRecreateCollider.messageID, 0);
    EXPECT_EQ(kTriggerEnter.messageID, 33);
    EXPECT_EQ(kTransformChanged.messageID, 32);
    // A notification has no place in the handler's numbering, so looking up its name gives -1.
    EXPECT_EQ(handler.MessageNameToIndex("OnDestroyedComponent"), -1);
    // 33 is "OnTriggerEnter", whose parameter is a Collider, class ID 56; 30 below is
    // "OnServerInitialized".
    EXPECT_EQ(handler.GetMessageParameterClassID(33), 56);
    EXPECT_STREQ(handler.GetMessageIdentifier(30).scriptParamName, "NetworkPlayer");
    // The registered copies carry their options; the originals learnt their number.
    EXPECT_EQ(handler.GetMessageIdentifier(kPreCull.messageID).options, MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
}

// The engine's shutdown, then a start in the same process (a test's class
// set-up after an in-process player): the same messages, numbered alike.
TEST_F(MessageTest, AStartAfterTheEnginesShutdownNumbersTheSameMessages)
{
    MessageHandler& handler = GetMessageHandler();
    const int count = handler.GetMessageCount();
    const int transformChanged = kTransformChanged.messageID;
    // Without a message to count, the comparisons after the restart could pass on an empty
    // handler.
    ASSERT_GT(count, 0);
    CleanupMessageIdentifiers();
    // Shutdown has to reset the number held in the identifier itself, not only the handler's list.
    EXPECT_EQ(kTransformChanged.messageID, -1);
    // The set-up in the fixture runs once per process and will not number the messages again, so
    // the tests that follow depend on this call.
    handler.InitializeMessageIdentifiers();
    EXPECT_EQ(handler.GetMessageCount(), count);
    EXPECT_EQ(kTransformChanged.messageID, transformChanged);
    EXPECT_EQ(handler.MessageNameToIndex("OnTransformChanged"), transformChanged);
}

TEST_F(MessageTest, ClassesInheritHandlersAndMismatchedParametersAreRefused)
{
    const MessageHandler& handler = GetMessageHandler();
    struct Case
    {
        int classID;
        const MessageIdentifier* message;
        bool handled;
    };
    // The table works on class IDs and needs no objects. Inheritance runs downwards only: 65 gets
    // what 56 registered, but 25 does not get what 23 registered. For 54 the refused
    // "OnTriggerEnter" must not take the two valid registrations of the same class with it. ID 199
    // lies past the class count of 158, which is the highest ID, 157, plus one, and must simply
    // give false.
    const Case cases[] = {
        { 56, &kTransformChanged, true },   // Collider registered it
        { 65, &kTransformChanged, true },   // BoxCollider inherits it
        { 25, &kTransformChanged, true },
        { 23, &kTransformChanged, true },   // its own handler
        { 23, &kLayersChanged, true },
        { 25, &kLayersChanged, false },     // a base does not inherit from a subclass
        { 4, &kTransformChanged, false },
        { 54, &kTriggerEnter, false },      // registered with parameter 2 for a 56 message
        { 54, &kDidAddComponent, true },
        { 54, &kLevelWasLoaded, true },
        { 1, &kLevelWasLoaded, false },
        { 199, &kLevelWasLoaded, false },   // beyond the classes
        { 54, &kDestroyedComponent, false }, // notifications are not sent
    };
    for (const Case& c : cases)
        EXPECT_EQ(handler.HasMessageCallback(c.classID, c.message->messageID), c.handled) << c.classID << " " << c.message->messageName;

    // The class count covers the highest concrete class.
    EXPECT_EQ(handler.GetClassCount(), 158);

    // The refusal was logged while the classes were being registered, which happens once per
    // process, so it is looked up in the saved log and not captured here.
    const std::vector<std::string>& log = InitializationLog();
    const std::string refusal = "The message: OnTriggerEnter in the class with classID: 54 uses a parameter type that is different from the message's parameter type: 2 != 56.";
    // rfind with position 0 tests for a prefix, which allows the log to carry more text after the
    // sentence. Exactly one entry may match.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& m) { return m.rfind(refusal, 0) == 0; }), 1);
}

TEST_F(MessageTest, ConflictingDefinitionsAreReportedAndTheFirstStays)
{
    // Has to exist before the conflicting identifiers do, so that whatever they cause to be logged
    // is caught.
    LogCapture capture;
    {
        // Each of the first three differs from the registered message in one respect: options,
        // parameter type, or script parameter name. The fourth repeats its message exactly and
        // must not be reported, which is why three log entries are expected below and not four.
        MessageIdentifier otherOptions("OnTriggerEnter", MessageIdentifier::kNoOptions, 56);
        MessageIdentifier otherParameter("OnJointBreak", MessageIdentifier::kSendToScripts, kMessageDataInt);
        MessageIdentifier otherScriptType("OnPlayerConnected", MessageIdentifier::kSendToScripts, kMessageDataInt, "NetworkView");
        MessageIdentifier sameAgain("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, kMessageDataInt);

        // The argument picks the kind: false gives the ordinary messages, true the notifications.
        // The four duplicates are merged by name, so the count stays 39.
        const std::vector<MessageIdentifier> sorted = MessageIdentifier::GetSortedMessages(false);
        EXPECT_EQ(sorted.size(), 39u);
        // Returns a copy of the entry. The name has to be in the list, since the iterator is
        // dereferenced without comparing it to the end.
        const auto find = [&](const char* name) {
            return *std::find_if(sorted.begin(), sorted.end(), [&](const MessageIdentifier& m) { return std::string(m.messageName) == name; });
        };
        EXPECT_EQ(find("OnTriggerEnter").options, MessageIdentifier::kSendToScripts);
        EXPECT_EQ(find("OnJointBreak").parameterClassId, kMessageDataFloat);
        EXPECT_STREQ(find("OnPlayerConnected").scriptParamName, "NetworkPlayer");
    }
    const std::vector<std::string> messages = capture.Take();
    // Stops the test on a wrong count, because the entries are then read by index. They come in
    // the order in which the identifiers were constructed.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].rfind("There are conflicting options of the message: OnTriggerEnter", 0), 0u);
    EXPECT_EQ(messages[1].rfind("There are conflicting definitions of the message: OnJointBreak. The parameter of one message has to be the same across all definitions of that message.", 0), 0u);
    EXPECT_EQ(messages[2].rfind("There are conflicting definitions of the message: OnPlayerConnected.", 0), 0u);

    // The identifiers left the registration list with their scope.
    const std::vector<MessageIdentifier*>& registered = GetRegisteredMessageIdentifiers();
    // 39 ordinary messages and one notification; a larger number would mean that a destroyed
    // identifier is still listed.
    EXPECT_EQ(registered.size(), 40u);
    EXPECT_EQ(MessageIdentifier::GetSortedMessages(true).size(), 1u);
}

TEST_F(MessageTest, MessageDataCarriesEachKind)
{
    int object = 0;
    MessageData asInt(-7, kMessageDataInt);
    MessageData asBool(true, kMessageDataBool);
    MessageData asFloat(2.5f, kMessageDataFloat);
    // The address is only carried, not followed, so an int can stand in for a component; 56 is
    // just the type tag stored beside it.
    MessageData asPointer(&object, 56);
    EXPECT_EQ(asInt.GetData<int>(), -7);
    EXPECT_TRUE(asBool.GetData<bool>());
    EXPECT_EQ(asFloat.GetData<float>(), 2.5f);
    EXPECT_EQ(asPointer.GetData<int*>(), &object);
    EXPECT_EQ(asPointer.type, 56);
    EXPECT_EQ(MessageParameterClassID<int>(), kMessageDataInt);
    EXPECT_EQ(MessageParameterClassID<bool>(), kMessageDataBool);
    EXPECT_EQ(MessageParameterClassID<float>(), kMessageDataFloat);
    // A component pointer maps to the class ID of Component, 2.
    EXPECT_EQ(MessageParameterClassID<Quarn::Component*>(), 2);
}

// ---- Notifications ----

namespace
{
// A listener that writes its name and the target's instance ID into a list shared by several
// observers, so that one comparison checks both who was called and in which order.
struct Observer
{
    std::string name;
    std::vector<std::string>* heard;
    static void Heard(Object* target, void* userData)
    {
        // The user data must be the Observer given to AddObserver. The manager calls back through
        // that raw pointer, so the Observer has to live as long as its registration can still be
        // posted to.
        Observer* self = static_cast<Observer*>(userData);
        // A post without a target is written down as 0.
        self->heard->push_back(self->name + " " + std::to_string(target != nullptr ? target->GetInstanceID() : 0));
    }
};

class NotificationTest : public MessageTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because it registers the class that NewObject needs on the
        // next line.
        MessageTest::SetUp();
        m_Manager = NewObject<NotificationManager>();
        // In the table the manager is found by GetNotificationManager, and TearDown deletes it
        // from there. A test may delete it earlier, since destroying a manager empties its slot.
        GetManagerTable().managers[kNotificationManager] = m_Manager;
    }
    NotificationManager* m_Manager = nullptr;
};
} // namespace

TEST_F(NotificationTest, EveryObserverOfADestroyedComponentIsTold)
{
    std::vector<std::string> heard;
    Observer animation{ "animation", &heard };
    Observer audio{ "audio", &heard };
    Observer other{ "other", &heard };

    Quarn::GameObject* go = NewRunTimeGameObject("Observed");
    StandIn::BoxCollider* box = AddStandIn<StandIn::BoxCollider>(*go, "Box");
    StandIn::Rigidbody* body = AddStandIn<StandIn::Rigidbody>(*go, "Body");
    // Read now, because the box no longer exists when the expected text is built.
    const int boxID = box->GetInstanceID();
    EXPECT_EQ(GetNotificationManager(), m_Manager);
    // It is the only notification registered here, so it gets number 0 in a numbering separate
    // from that of the messages.
    EXPECT_EQ(kDestroyedComponent.messageID, 0);

    m_Manager->AddObserver(kDestroyedComponent, &Observer::Heard, &animation, box);
    m_Manager->AddObserver(kDestroyedComponent, &Observer::Heard, &animation, box); // once per post all the same
    m_Manager->AddObserver(kDestroyedComponent, &Observer::Heard, &audio, box);
    m_Manager->AddObserver(kDestroyedComponent, &Observer::Heard, &other, body);

    // A post for an object nobody observes does nothing.
    m_Manager->PostNotification(kDestroyedComponent, go);
    m_Manager->PostNotification(kDestroyedComponent, nullptr);
    EXPECT_TRUE(heard.empty());

    // Nothing is posted by hand here: taking the box off its game object and deleting it has to
    // raise the notification. The box has three registrations but two distinct observers, so two
    // entries are expected, in the order of registration.
    go->RemoveComponentAtIndex(0);
    DeleteObjectLowLevel(box);
    EXPECT_EQ(heard, (std::vector<std::string>{ "animation " + std::to_string(boxID), "audio " + std::to_string(boxID) }));

    // Removing an observer takes all its registrations, whatever the target.
    heard.clear();
    m_Manager->AddObserver(kDestroyedComponent, &Observer::Heard, &audio, body);
    EXPECT_TRUE(m_Manager->RemoveObserver(kDestroyedComponent, &audio));
    // The first call took everything registered for this observer, so a second one finds nothing
    // and says so.
    EXPECT_FALSE(m_Manager->RemoveObserver(kDestroyedComponent, &audio));
    m_Manager->PostNotification(kDestroyedComponent, body);
    EXPECT_EQ(heard, std::vector<std::string>{ "other " + std::to_string(body->GetInstanceID()) });
    // The observers go with this scope; so must the manager that knows them.
    DeleteObjectLowLevel(m_Manager);
}

TEST_F(NotificationTest, AnObserverRemovedDuringAPostIsNotCalled)
{
    std::vector<std::string> heard;
    // First::Heard belongs to a local class and cannot reach the automatic variables of this
    // function, so it gets at the manager and the second observer through statics, which are set
    // again on each run.
    static NotificationManager* s_Manager;
    static Observer* s_Second;
    Observer second{ "second", &heard };
    s_Manager = m_Manager;
    s_Second = &second;
    struct First
    {
        static void Heard(Object* target, void*)
        {
            (void)target;
            s_Second->heard->push_back("first");
            // Runs while the post is still going through its observers, so the manager must notice
            // a removal made from inside a callback.
            s_Manager->RemoveObserver(kDestroyedComponent, s_Second);
        }
    };

    Quarn::GameObject* go = NewRunTimeGameObject("Observed");
    StandIn::Rigidbody* body = AddStandIn<StandIn::Rigidbody>(*go, "Body");
    // The order matters: observers are called as registered, so the one that removes has to come
    // before the one being removed.
    m_Manager->AddObserver(kDestroyedComponent, &First::Heard, nullptr, body);
    m_Manager->AddObserver(kDestroyedComponent, &Observer::Heard, &second, body);
    m_Manager->PostNotification(kDestroyedComponent, body);
    EXPECT_EQ(heard, std::vector<std::string>{ "first" });
    DeleteObjectLowLevel(m_Manager);
}

TEST_F(NotificationTest, NotificationsAreNumberedInNameOrder)
{
    // Registered in the opposite order of their names.
    MessageIdentifier last("OnZzzNotification", MessageIdentifier::kUseNotificationManager);
    // Both identifiers have to exist before the manager below is made. The one from SetUp was
    // created when kDestroyedComponent was the only notification.
    MessageIdentifier first("OnAaaNotification", MessageIdentifier::kUseNotificationManager);
    NotificationManager* manager = NewObject<NotificationManager>();
    EXPECT_EQ(first.messageID, 0);
    // "OnDestroyedComponent" sorts between the two new names, so it moves from 0 to 1 while they
    // are registered.
    EXPECT_EQ(kDestroyedComponent.messageID, 1);
    EXPECT_EQ(last.messageID, 2);

    std::vector<std::string> heard;
    Observer observer{ "observer", &heard };
    // A registration with a null target is reached by a post with a null target. Only the post of
    // last is heard, since first has no observer.
    manager->AddObserver(last, &Observer::Heard, &observer, nullptr);
    manager->PostNotification(first, nullptr);
    manager->PostNotification(last, nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{ "observer 0" });
    // This manager was not put into the table, so TearDown would not find it.
    DeleteObjectLowLevel(manager);
}

TEST_F(MessageTest, AScriptBehaviourGetsEveryScriptMessageThroughItsGeneralHandler)
{
    const MessageHandler& handler = GetMessageHandler();
    struct Case
    {
        const MessageIdentifier* message;
        bool handled;
    };
    // The class as a whole accepts any message marked for scripts, whether or not a particular
    // script defines the method. The last three are not sent to scripts, so the general handler
    // does not cover them.
    const Case cases[] = {
        { &kLevelWasLoaded, true }, { &kApplicationQuit, true }, { &kWillRenderObject, true }, { &kTriggerEnter, true },
        { &kTransformChanged, false }, { &kDidAddComponent, false }, { &kLayersChanged, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(handler.HasMessageCallback(114, c.message->messageID), c.handled) << c.message->messageName;

    Quarn::GameObject* go = NewRunTimeGameObject("Scripted");
    StandIn::MonoBehaviour* script = AddStandIn<StandIn::MonoBehaviour>(*go, "Script");
    script->m_Methods = { "OnLevelWasLoaded" };
    // Attaching the component may already have been logged; only the sends below are to be
    // compared.
    TakeEvents();
    // Whether it is really handled is the script's answer.
    EXPECT_TRUE(go->WillHandleMessage(kLevelWasLoaded));
    // The class accepts this message, but m_Methods does not name it, so the query function
    // registered with the handler answers no.
    EXPECT_FALSE(go->WillHandleMessage(kApplicationQuit));
    EXPECT_FALSE(go->WillHandleMessage(kTransformChanged));

    MessageData data(1, kMessageDataInt);
    go->SendMessageAny(kLevelWasLoaded, data);
    MessageData none;
    go->SendMessageAny(kApplicationQuit, none);
    go->SendMessageAny(kTransformChanged, data);
    // Sending does not ask whether the script defines the method, so "OnApplicationQuit" arrives
    // although WillHandleMessage said no. "OnTransformChanged" is not for scripts and leaves no
    // entry. The first "Script" of an entry is the component's label, the second is written by the
    // handler.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{ "Script Script OnLevelWasLoaded", "Script Script OnApplicationQuit" }));
}
