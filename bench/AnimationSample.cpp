// Animation sampling as a scene of animated characters does it: 50 Animation
// components, each playing one clip on 20 bones below its game object, with a
// rotation, a position and a scale curve per bone (3,000 curves). The clock
// moves 1/60 s a frame.
//
//   AnimationSample            50 x Animation::Sample
//   AnimationSample_Baseline   the same curves evaluated clamped at the same
//                              times by a plain loop, written into the same
//                              bones, and each bone told once that it moved
//   AnimationUpdate            50 x Animation::UpdateAnimation (advancing the
//                              states, then sampling), as the manager runs it
//
// The counter "allocations" counts operator new calls during the timed loop
// (after a first frame has built the states and the bindings).

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace AnimationSampleBench
{
// The last key of a curve sits at (10 - 1) * 0.25 = 2.25 s, which is the loop length the baseline
// wraps to. Changing the key count or the spacing moves that length with it.
const int kCharacters = 50;
const int kBones = 20;
const int kKeys = 10;
const float kKeySpacing = 0.25f;
const float kFrame = 1.0f / 60.0f;

// Index c means the same character in all three vectors, because GetScene appends to each once per
// character. The baseline reads clips[c] and bones[c] together and relies on this.
struct Scene
{
    std::vector<Animation*> animations;
    std::vector<AnimationClip*> clips;
    // Per character, its bones in the clip's curve order.
    std::vector<std::vector<Transform*>> bones;
};

// Keys go in by rising time: 0, 0.25, up to 2.25 s. Both slopes are zero, so a curve flattens out
// at each key.
template<class T>
void FillKeys(AnimationCurveTpl<T>& curve, std::mt19937& random, T (*value)(std::mt19937&))
{
    for (int k = 0; k < kKeys; ++k)
        curve.AddKey(KeyframeTpl<T>(k * kKeySpacing, value(random), AllZeroCurveValue<T>(), AllZeroCurveValue<T>()));
}

Vector3f RandomVector(std::mt19937& random)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    return Vector3f(d(random), d(random), d(random));
}

// The range stays above zero, so no key collapses or mirrors a bone.
Vector3f RandomScale(std::mt19937& random)
{
    std::uniform_real_distribution<float> d(0.5f, 1.5f);
    return Vector3f(d(random), d(random), d(random));
}

// Four independent components rarely form a unit quaternion, so the result is normalized before it
// becomes a key.
Quaternionf RandomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    return NormalizeSafe(Quaternionf(d(random), d(random), d(random), d(random)));
}

// Builds the scene on the first call and returns the same one afterwards, so all the benchmarks
// here share its objects and whatever state the previous one left in them. It is never freed: the
// pointers stay in use until the process ends. Callers fetch it before they reset the allocation
// count, which keeps the building out of the figure.
Scene& GetScene()
{
    static Scene* s_Scene = nullptr;
    if (s_Scene != nullptr)
        return *s_Scene;
    SetUpTestClasses(&RegisterAllClasses, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    // The managers are in the table before the first game object or component is created.
    ManagerTable& table = GetManagerTable();
    table.managers[kTimeManager] = NewObject<TimeManager>();
    table.managers[kNotificationManager] = NewObject<NotificationManager>();
    table.managers[kAnimationManager] = NewObject<AnimationManager>();

    s_Scene = new Scene();
    // The fixed seed gives each run of the program the same sequence of random numbers, so timings
    // can be compared.
    std::mt19937 random(20240611);
    for (int c = 0; c < kCharacters; ++c)
    {
        const std::string name = "Character " + std::to_string(c);
        Quarn::GameObject* root = CreateGameObjectWithComponents(name, { "Transform" });
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName("Dance");
        // The benchmarks ask for times well past the last key at 2.25 s, so the clip has to
        // repeat.
        clip->SetWrapMode(kWrapModeLoop);
        std::vector<Transform*> bones;
        for (int b = 0; b < kBones; ++b)
        {
            // Each bone is a direct child of the root that carries the Animation, so its bare name
            // serves as the whole curve path.
            const std::string boneName = "Bone" + std::to_string(b);
            Quarn::GameObject* bone = CreateGameObjectWithComponents(boneName, { "Transform" });
            bone->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
            bones.push_back(bone->QueryComponent<Transform>());

            // One curve of each kind is appended per bone, so entry b of all three curve lists
            // belongs to bones[b]. The baseline indexes them that way.
            AnimationClip::QuaternionCurve rotation;
            rotation.path = boneName;
            FillKeys(rotation.curve, random, &RandomRotation);
            clip->GetRotationCurves().push_back(rotation);
            AnimationClip::Vector3Curve position;
            position.path = boneName;
            FillKeys(position.curve, random, &RandomVector);
            clip->GetPositionCurves().push_back(position);
            AnimationClip::Vector3Curve scale;
            scale.path = boneName;
            FillKeys(scale.curve, random, &RandomScale);
            clip->GetScaleCurves().push_back(scale);
        }
        clip->Awake(kAwakeCreatedAtRunTime);
        std::string error;
        Animation* animation = static_cast<Animation*>(AddComponentByName(*root, "Animation", error));
        animation->SetClips({ PPtr<AnimationClip>(clip) });
        animation->PlayByName("Dance", kPlayStopSameLayer);
        // Binds and sorts once.
        animation->Sample();
        s_Scene->animations.push_back(animation);
        s_Scene->clips.push_back(clip);
        s_Scene->bones.push_back(bones);
    }
    return *s_Scene;
}

// The remainder is taken on the integer, so the float stays small and exact enough however long
// the benchmark runs. Frame 599 gives about 9.98 s and frame 600 starts again at 0.
float FrameTime(long frame)
{
    return static_cast<float>(frame % 600) * kFrame;
}

// The allocations of the timed loop, and microseconds per component and frame.
void ReportPerComponent(benchmark::State& state, const char* name)
{
    state.counters["allocations"] = static_cast<double>(gAllocations.load());
    // The library multiplies the value by the iterations, divides by the elapsed time, and inverts
    // the result. With 50 characters, a frame of 100 us gives 0.0001 / (50 * 0.000001) = 2 us per
    // component.
    state.counters[name] = benchmark::Counter(kCharacters * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AnimationSample(benchmark::State& state)
{
    Scene& scene = GetScene();
    long frame = 0;
    gAllocations = 0;
    for (auto _ : state)
    {
        const float time = FrameTime(frame++);
        for (Animation* animation : scene.animations)
        {
            // Each component plays a single clip, so its state is the first one. Setting the time
            // directly leaves the advancing of states out of this measurement.
            animation->GetStates()[0]->SetTime(time);
            animation->Sample();
        }
        benchmark::ClobberMemory();
    }
    ReportPerComponent(state, "us_per_Sample");
}
BENCHMARK(AnimationSample);

void AnimationSample_Baseline(benchmark::State& state)
{
    Scene& scene = GetScene();
    long frame = 0;
    gAllocations = 0;
    const int mask = kPositionChanged | kRotationChanged | kScaleChanged;
    for (auto _ : state)
    {
        // EvaluateClamped would hold the last key beyond the end, so the looping is done here
        // first: frame 150 is 2.5 s and wraps to 0.25 s.
        const float time = WrapTime(FrameTime(frame++), 0.0f, (kKeys - 1) * kKeySpacing, kWrapModeLoop);
        for (int c = 0; c < kCharacters; ++c)
        {
            AnimationClip& clip = *scene.clips[c];
            const std::vector<Transform*>& bones = scene.bones[c];
            for (int b = 0; b < kBones; ++b)
            {
                Transform& bone = *bones[b];
                // The storage references are written directly, so the scale kind is recalculated
                // by hand below and the change is announced in a separate pass. Interpolating
                // between unit quaternions does not keep unit length, hence the normalizing.
                bone.GetLocalRotationStorage() = NormalizeSafe(clip.GetRotationCurves()[b].curve.EvaluateClamped(time));
                bone.GetLocalPositionStorage() = clip.GetPositionCurves()[b].curve.EvaluateClamped(time);
                bone.GetLocalScaleStorage() = clip.GetScaleCurves()[b].curve.EvaluateClamped(time);
                bone.RecalculateScaleKind();
            }
            // Runs after all of the character's bones are written; the mask covers the three
            // properties, so one call per bone is enough.
            for (int b = 0; b < kBones; ++b)
                bones[b]->SendTransformChanged(mask);
        }
        benchmark::ClobberMemory();
    }
    ReportPerComponent(state, "us_per_Sample");
}
BENCHMARK(AnimationSample_Baseline);

void AnimationUpdate(benchmark::State& state)
{
    Scene& scene = GetScene();
    double now = 0.0;
    gAllocations = 0;
    for (auto _ : state)
    {
        // The clock is a running total that is not wrapped here, unlike in the other two
        // benchmarks; the first update sees 1/60 s.
        now += kFrame;
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(now);
        benchmark::ClobberMemory();
    }
    ReportPerComponent(state, "us_per_UpdateAnimation");
}
BENCHMARK(AnimationUpdate);
} // namespace AnimationSampleBench
