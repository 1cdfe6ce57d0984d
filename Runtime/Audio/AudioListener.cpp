/*
 * Feeds the kit the place and movement of the listener's game object, and moves the object's
 * filter DSPs onto the effects group. AddToManager notes the starting position and joins the
 * manager's list. From then on the manager calls both Update and FixedUpdate, and the mode settled
 * on the first call lets just one of them through to Update3DAttributes.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Transform/Transform.h"

namespace
{
FMOD_VECTOR ToKit(const Vector3f& v)
{
    // Same order and signs: the kit's default coordinates are left-handed too, with y up and z
    // forward.
    return FMOD_VECTOR{ v.x, v.y, v.z };
}
} // namespace

AudioListener::AudioListener(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_VelocityUpdateMode(0)
    , m_Node(this)
{
}

AudioListener::~AudioListener()
{
    m_Node.RemoveFromList();
}

IMPLEMENT_OBJECT_CLASS(AudioListener)

void AudioListener::InitializeClass()
{
    // A component added later triggers ApplyFilters through this message, so a new filter's DSP
    // also reaches the effects group.
    REGISTER_MESSAGE_VOID(AudioListener, kDidAddComponent, ApplyFilters);
}

void AudioListener::AddToManager()
{
    // Taken before the first update, so that the first velocity counts movement since enabling and
    // not a jump from an older position.
    if (Transform* transform = QueryComponent<Transform>())
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(*this);
    ApplyFilters();
}

void AudioListener::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

void AudioListener::DecideVelocityUpdateMode()
{
    // Settled once: nothing in this class sets it back to 0, so a later change of parent keeps the
    // mode.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
}

void AudioListener::Update()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 2)
        Update3DAttributes();
}

void AudioListener::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 1)
        Update3DAttributes();
}

void AudioListener::Update3DAttributes()
{
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    // Distance moved times steps per second: 0.5 units in a 0.02 s step give 0.5 * 50 = 25.
    const Vector3f velocity = time != nullptr ? (position - m_LastPosition) * time->GetInvDeltaTime() : Vector3f::zero;
    const Vector3f up = NormalizeSafe(transform->TransformDirection(Vector3f::yAxis));
    const Vector3f forward = NormalizeSafe(transform->TransformDirection(Vector3f::zAxis));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UpdateListenerAttributes(ToKit(position), ToKit(velocity), ToKit(up), ToKit(forward));
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::ChannelGroup* effects = manager != nullptr ? manager->GetEffectsGroup() : nullptr;
    if (gameObject == nullptr || effects == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(gameObject->GetComponentClassIDAtIndex(i), AudioFilter::GetClassIDStatic()))
            continue;
        FMOD::DSP* dsp = static_cast<AudioFilter&>(gameObject->GetComponentAtIndex(i)).GetDSP();
        if (dsp == nullptr)
            continue;
        // The kit's answers change nothing here: a DSP that did not move stays audible where it was.
        dsp->remove();
        // Detached just before, so a repeated run moves the DSP instead of linking it twice.
        effects->addDSP(dsp, nullptr);
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (Object::IsDerivedFromClassID(gameObject->GetComponentClassIDAtIndex(i), AudioFilter::GetClassIDStatic()))
            static_cast<AudioFilter&>(gameObject->GetComponentAtIndex(i)).ReleaseDSP();
    }
}
