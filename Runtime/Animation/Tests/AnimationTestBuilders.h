#pragma once

// Clips and components for the animation tests. Clips are written the way
// people read them:
//
//     AnimationClip* walk = ClipBuilder("Walk", kWrapModeLoop)
//                               .Position("", { { 0, Vector3f(0, 0, 0) }, { 2, Vector3f(2, 0, 0) } })
//                               .Event(1.0f, "Step", 1.0f)
//                               .Build();
//
// Keys get the slopes of the straight lines between them, so a curve of two
// keys moves linearly and one of equal values holds. Header-only: the plain
// and the scripting test programs both use it.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class ClipBuilder
{
public:
    ClipBuilder(const char* name, int wrapMode = 0)
    {
        m_Clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::GetClassIDStatic()));
        m_Clip->SetName(name);
        m_Clip->SetWrapMode(wrapMode);
    }

    ClipBuilder& Position(const char* path, std::initializer_list<std::pair<float, Vector3f>> keys)
    {
        return Add(m_Clip->GetPositionCurves(), path, keys);
    }

    ClipBuilder& Scale(const char* path, std::initializer_list<std::pair<float, Vector3f>> keys)
    {
        return Add(m_Clip->GetScaleCurves(), path, keys);
    }

    ClipBuilder& Rotation(const char* path, std::initializer_list<std::pair<float, Quaternionf>> keys)
    {
        return Add(m_Clip->GetRotationCurves(), path, keys);
    }

    ClipBuilder& Float(const char* path, const char* attribute, int classID, std::initializer_list<std::pair<float, float>> keys,
                       Object* script = nullptr)
    {
        AnimationClip::FloatCurve record;
        record.path = path;
        record.attribute = attribute;
        record.classID = classID;
        record.script = PPtr<MonoScript>::FromInstanceID(script != nullptr ? script->GetInstanceID() : 0);
        Fill(record.curve, keys);
        m_Clip->GetFloatCurves().push_back(record);
        return *this;
    }

    // An event calling function with floatParameter; events stay in time order.
    ClipBuilder& Event(float time, const char* function, float floatParameter = 0.0f)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        event.floatParameter = floatParameter;
        AnimationClip::Events& events = m_Clip->GetEvents();
        auto at = events.begin();
        while (at != events.end() && at->time <= time)
            ++at;
        events.insert(at, event);
        return *this;
    }

    // The clip, awoken so that its range is computed.
    AnimationClip* Build()
    {
        m_Clip->Awake(kAwakeCreatedAtRunTime);
        return m_Clip;
    }

private:
    // A record of the transform curves at path.
    template<class Records, class T>
    ClipBuilder& Add(Records& records, const char* path, std::initializer_list<std::pair<float, T>> keys)
    {
        typename Records::value_type record;
        record.path = path;
        Fill(record.curve, keys);
        records.push_back(record);
        return *this;
    }

    template<class T>
    static void Fill(AnimationCurveTpl<T>& curve, std::initializer_list<std::pair<float, T>> keys)
    {
        std::vector<std::pair<float, T>> list(keys);
        const std::size_t n = list.size();
        // The slope of the segment from key a to key a + 1.
        auto segment = [&](std::size_t a) {
            return (list[a + 1].second - list[a].second) * (1.0f / (list[a + 1].first - list[a].first));
        };
        for (std::size_t i = 0; i < n; ++i)
        {
            T in = AllZeroCurveValue<T>();
            T out = AllZeroCurveValue<T>();
            if (n > 1)
            {
                in = segment(i > 0 ? i - 1 : 0);
                out = segment(i + 1 < n ? i : n - 2);
            }
            curve.AddKey(KeyframeTpl<T>(list[i].first, list[i].second, in, out));
        }
    }

    AnimationClip* m_Clip;
};

// An Animation added to gameObject as scripts add components, over clips,
// with defaultClip as its default clip; nothing plays yet.
inline Animation& AddAnimationComponent(Quarn::GameObject& gameObject, std::initializer_list<AnimationClip*> clips,
                                        AnimationClip* defaultClip = nullptr)
{
    std::string error;
    Animation* animation = static_cast<Animation*>(AddComponentByName(gameObject, "Animation", error));
    EXPECT_NE(animation, nullptr) << error;
    Animation::Animations references;
    for (AnimationClip* clip : clips)
        references.push_back(PPtr<AnimationClip>(clip));
    animation->SetClips(references);
    animation->SetClip(defaultClip);
    return *animation;
}
