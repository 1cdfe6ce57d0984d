using System.Collections;
using System.Runtime.CompilerServices;
using QuarnEngine;

// The per-frame steps that show a tween's progress on its object. Each eases
// every component on its own from slot 0 to slot 1 of its value array into
// slot 2. Goal kinds then show the exact end value when progress is exactly
// 1; delta kinds move by the difference to what they have already applied,
// so any call (a restart's progress 0 included) brings the object to the
// pose of its progress. Position and rotation kinds on a rigid body hand the
// new pose to the body and leave the transform for the physics step.
public partial class TweenEngine
{
    // The helpers of the appliers are inlined into them, as the frame's own
    // steps are (TweenEngine.Lifecycle.cs). The ones that ease slots 0 and 1
    // into slot 2 write the slot in place: the JIT inlines no method that
    // takes or returns a vector, and the copies in and out cost more than
    // the easing around them.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void EaseVectors()
    {
        Vector3[] slots = vectors;
        EasingFunction ease = easing;
        float t = progress;
        slots[2].x = ease(slots[0].x, slots[1].x, t);
        slots[2].y = ease(slots[0].y, slots[1].y, t);
        slots[2].z = ease(slots[0].z, slots[1].z, t);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void EasePairs()
    {
        Vector2[] slots = pairs;
        EasingFunction ease = easing;
        float t = progress;
        slots[2].x = ease(slots[0].x, slots[1].x, t);
        slots[2].y = ease(slots[0].y, slots[1].y, t);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    Color EasedColor(Color start, Color end)
    {
        return new Color(easing(start.r, end.r, progress), easing(start.g, end.g, progress),
                         easing(start.b, end.b, progress), easing(start.a, end.a, progress));
    }

    Rect EasedArea(Rect start, Rect end)
    {
        return new Rect(easing(start.x, end.x, progress), easing(start.y, end.y, progress),
                        easing(start.width, end.width, progress), easing(start.height, end.height, progress));
    }

    // The body is moved by the physics step rather than placed: the
    // transform goes back to where it was and the body is asked for the new
    // position.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void HandPositionToBody(Transform own)
    {
        if (!usesPhysics)
            return;
        own.position = positionBefore;
        Rigidbody body = gameObject.rigidbody as Rigidbody;
        if (body != null)
            body.MovePosition(positionAfter);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void HandRotationToBody(Transform own)
    {
        if (!usesPhysics)
            return;
        own.eulerAngles = positionBefore;
        Rigidbody body = gameObject.rigidbody as Rigidbody;
        if (body != null)
            body.MoveRotation(Quaternion.Euler(positionAfter));
    }

    // ---- Free values ----

    void ApplyNumber()
    {
        numbers[2] = easing(numbers[0], numbers[1], progress);
        arguments["on_step_param"] = numbers[2];
        if (progress == 1.0f)
            arguments["on_step_param"] = numbers[1];
    }

    void ApplyVec2()
    {
        EasePairs();
        arguments["on_step_param"] = pairs[2];
        if (progress == 1.0f)
            arguments["on_step_param"] = pairs[1];
    }

    void ApplyVec3()
    {
        EaseVectors();
        arguments["on_step_param"] = vectors[2];
        if (progress == 1.0f)
            arguments["on_step_param"] = vectors[1];
    }

    void ApplyGenericTint()
    {
        colors[0, 2] = EasedColor(colors[0, 0], colors[0, 1]);
        arguments["on_step_param"] = colors[0, 2];
        if (progress == 1.0f)
            arguments["on_step_param"] = colors[0, 1];
    }

    void ApplyArea()
    {
        areas[2] = EasedArea(areas[0], areas[1]);
        arguments["on_step_param"] = areas[2];
        if (progress == 1.0f)
            arguments["on_step_param"] = areas[1];
    }

    // ---- Colour and sound ----

    void ApplyTint()
    {
        int rows = colors.GetLength(0);
        for (int i = 0; i < rows; i++)
            colors[i, 2] = EasedColor(colors[i, 0], colors[i, 1]);
        ShowColors(2);
        if (progress == 1.0f)
            ShowColors(1);
    }

    // Shows column slot of the rows on the colour source the rows were read
    // from when the tween began. The source's kind was noted with it, so a
    // frame asks only whether that one still exists (a destroyed one shows
    // nothing).
    void ShowColors(int slot)
    {
        switch (m_ColorSourceKind)
        {
            case ColorSourceKind.Texture:
                GUITexture texture = (GUITexture)m_ColorSource;
                if (texture != null)
                    texture.color = colors[0, slot];
                break;
            case ColorSourceKind.Text:
                GUIText text = (GUIText)m_ColorSource;
                if (text != null)
                    text.material.color = colors[0, slot];
                break;
            case ColorSourceKind.Renderer:
                ShowRendererColors(slot);
                break;
            case ColorSourceKind.Light:
                Light lit = (Light)m_ColorSource;
                if (lit != null)
                    lit.color = colors[0, slot];
                break;
        }
    }

    void ShowRendererColors(int slot)
    {
        Renderer drawn = (Renderer)m_ColorSource;
        if (drawn == null)
            return;
        Material[] materials = drawn.materials;
        // Materials taken away since the tween began leave their rows undriven.
        int rows = Mathf.Min(colors.GetLength(0), materials.Length);
        string property = ColorPropertyName(colorProperty);
        for (int i = 0; i < rows; i++)
            materials[i].SetColor(property, colors[i, slot]);
    }

    void ApplySound()
    {
        EasePairs();
        audioSource.volume = pairs[2].x;
        audioSource.pitch = pairs[2].y;
        if (progress == 1.0f)
        {
            audioSource.volume = pairs[1].x;
            audioSource.pitch = pairs[1].y;
        }
    }

    // The clip is played when the tween begins.
    void ApplyPlayClip()
    {
    }

    // ---- Travel ----

    void ApplyTravelGoal()
    {
        Transform own = m_Transform;
        positionBefore = own.position;
        EaseVectors();
        if (useLocal)
            own.localPosition = vectors[2];
        else
            own.position = vectors[2];
        if (progress == 1.0f)
        {
            if (useLocal)
                own.localPosition = vectors[1];
            else
                own.position = vectors[1];
        }
        positionAfter = own.position;
        HandPositionToBody(own);
    }

    // Moves in the object's own axes as they were when the tween began, even
    // while the look step keeps turning it toward face_target.
    void ApplyTravelDelta()
    {
        Transform own = m_Transform;
        positionBefore = own.position;
        bool faces = FacesAsLastRead();
        // Not Vector3.zero: that is a call into the engine's assembly every
        // frame, for a value only a facing tween reads.
        Vector3 held = default(Vector3);
        if (faces)
        {
            held = own.eulerAngles;
            own.eulerAngles = vectors[4];
        }
        EaseVectors();
        own.Translate(vectors[2] - vectors[3], relativeTo);
        vectors[3] = vectors[2];
        if (faces)
            own.eulerAngles = held;
        positionAfter = own.position;
        HandPositionToBody(own);
    }

    void ApplyWaypoints()
    {
        Transform own = m_Transform;
        positionBefore = own.position;
        float t = Mathf.Clamp01(easing(0.0f, 1.0f, progress));
        Vector3 point = path.Interpolate(t);
        if (useLocal)
            own.localPosition = point;
        else
            own.position = point;
        if (arguments.Contains("face_path") && (bool)arguments["face_path"])
        {
            float look = arguments.Contains("look_ahead") ? (float)arguments["look_ahead"] : TweenDefaults.lookAhead;
            float ahead = Mathf.Clamp01(easing(0.0f, 1.0f, Mathf.Min(1.0f, progress + look)));
            arguments["face_target"] = path.Interpolate(ahead);
        }
        positionAfter = own.position;
        HandPositionToBody(own);
    }

    // ---- Size, face and turn ----

    void ApplySize()
    {
        Transform own = m_Transform;
        EaseVectors();
        own.localScale = vectors[2];
        if (progress == 1.0f)
            own.localScale = vectors[1];
    }

    void ApplyFace()
    {
        EaseVectors();
        if (useLocal)
            m_Transform.localRotation = Quaternion.Euler(vectors[2]);
        else
            m_Transform.rotation = Quaternion.Euler(vectors[2]);
    }

    void ApplyTurnGoal()
    {
        Transform own = m_Transform;
        positionBefore = own.eulerAngles;
        EaseVectors();
        if (useLocal)
            own.localRotation = Quaternion.Euler(vectors[2]);
        else
            own.rotation = Quaternion.Euler(vectors[2]);
        if (progress == 1.0f)
        {
            if (useLocal)
                own.localRotation = Quaternion.Euler(vectors[1]);
            else
                own.rotation = Quaternion.Euler(vectors[1]);
        }
        positionAfter = own.eulerAngles;
        HandRotationToBody(own);
    }

    void ApplyTurnDelta()
    {
        Transform own = m_Transform;
        positionBefore = own.eulerAngles;
        EaseVectors();
        own.Rotate(vectors[2] - vectors[3], relativeTo);
        vectors[3] = vectors[2];
        positionAfter = own.eulerAngles;
        HandRotationToBody(own);
    }

    // ---- Jitter: a fresh random offset about the start pose every frame,
    // its range shrinking to nothing over the pass ----

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void JitterVectors()
    {
        float left = 1.0f - progress;
        Vector3 amount = vectors[1];
        float x = Random.Range(-amount.x * left, amount.x * left);
        float y = Random.Range(-amount.y * left, amount.y * left);
        float z = Random.Range(-amount.z * left, amount.z * left);
        Vector3[] slots = vectors;
        slots[2].x = x;
        slots[2].y = y;
        slots[2].z = z;
    }

    void ApplyJitterLocation()
    {
        Transform own = m_Transform;
        positionBefore = own.position;
        bool faces = FacesAsLastRead();
        Vector3 held = default(Vector3);
        if (faces)
        {
            held = own.eulerAngles;
            own.eulerAngles = vectors[3];
        }
        own.position = vectors[0];
        JitterVectors();
        own.Translate(vectors[2], relativeTo);
        if (faces)
            own.eulerAngles = held;
        positionAfter = own.position;
        HandPositionToBody(own);
    }

    void ApplyJitterSize()
    {
        Transform own = m_Transform;
        own.localScale = vectors[0];
        JitterVectors();
        own.localScale = vectors[0] + vectors[2];
    }

    void ApplyJitterOrientation()
    {
        Transform own = m_Transform;
        positionBefore = own.eulerAngles;
        own.eulerAngles = vectors[0];
        JitterVectors();
        own.Rotate(vectors[2], relativeTo);
        positionAfter = own.eulerAngles;
        HandRotationToBody(own);
    }

    // ---- Kick: a decaying swing on every axis with an amount ----

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void KickOffset()
    {
        Vector3 amount = vectors[1];
        if (amount.x != 0.0f) vectors[2].x = PunchCurve(amount.x, progress);
        if (amount.y != 0.0f) vectors[2].y = PunchCurve(amount.y, progress);
        if (amount.z != 0.0f) vectors[2].z = PunchCurve(amount.z, progress);
    }

    void ApplyKickLocation()
    {
        Transform own = m_Transform;
        positionBefore = own.position;
        bool faces = FacesAsLastRead();
        Vector3 held = default(Vector3);
        if (faces)
        {
            held = own.eulerAngles;
            own.eulerAngles = vectors[4];
        }
        KickOffset();
        own.Translate(vectors[2] - vectors[3], relativeTo);
        vectors[3] = vectors[2];
        if (faces)
            own.eulerAngles = held;
        positionAfter = own.position;
        HandPositionToBody(own);
    }

    void ApplyKickOrientation()
    {
        Transform own = m_Transform;
        positionBefore = own.eulerAngles;
        KickOffset();
        own.Rotate(vectors[2] - vectors[3], relativeTo);
        vectors[3] = vectors[2];
        positionAfter = own.eulerAngles;
        HandRotationToBody(own);
    }

    void ApplyKickSize()
    {
        KickOffset();
        m_Transform.localScale = vectors[0] + vectors[2];
    }
}
