using System;
using QuarnEngine;

// Runs when a Hideable has finished showing or hiding.
public delegate void HideableChanged(Hideable hideable);

// Slides an interface object between its shown place (where the scene puts
// it) and a hidden place (that plus an offset) along a curve. The buttons
// below it take touches while it is shown or on its way in, none once it
// has started to hide.
public class Hideable : TouchGroup
{
    // Below this the progress counts as hidden; a snap step at or below it does not snap.
    public const float Epsilon = 0.0001f;

    // Every finished show or hide, of every Hideable.
    public static event HideableChanged Changed;

    // Progress 0..1 to the fraction of the way from hidden to shown.
    public AnimationCurve curve = AnimationCurve.StraightLine(0.0f, 0.0f, 1.0f, 1.0f);
    public bool startHidden;
    public bool toggleAtStart;
    public Vector3 hiddenOffset;
    // x and y of the offset are fractions of the screen's width and height in pixels.
    public bool offsetInScreenFractions;
    public Vector3 snapStep = new Vector3(1.0f, 1.0f, 0.0f);
    // Progress per second.
    public float speed = 6.0f;
    public bool mirrorCurveWhenHiding;

    [System.NonSerialized] public Vector3 hiddenPosition;
    [System.NonSerialized] public Vector3 shownPosition;
    [System.NonSerialized] public Vector3 currentPosition;
    [System.NonSerialized] public float progress;
    [System.NonSerialized] public float direction;
    [System.NonSerialized] public bool recomputePlaces;
    [System.NonSerialized] public bool isHidden;
    // Looked up once: every moving frame writes its position.
    [System.NonSerialized] Transform m_Transform;
    [System.NonSerialized] bool m_Started;

    Transform CachedTransform
    {
        get
        {
            if (ReferenceEquals(m_Transform, null))
                m_Transform = transform;
            return m_Transform;
        }
    }

    void Start()
    {
        m_Started = true;
        if (offsetInScreenFractions)
        {
            hiddenOffset.x *= Screen.width;
            hiddenOffset.y *= Screen.height;
        }
        ComputePlaces();
        if (!startHidden)
        {
            Show();
            progress = 1.0f;
        }
        else
        {
            Hide();
            progress = 0.0f;
        }
        if (toggleAtStart)
            SetVisible(!IsVisible);
    }

    void ComputePlaces()
    {
        shownPosition = CachedTransform.localPosition;
        hiddenPosition = shownPosition + hiddenOffset;
    }

    public void Show()
    {
        direction = 1.0f;
        enabled = true;
    }

    public void Hide()
    {
        direction = -1.0f;
        enabled = true;
    }

    public void SetVisible(bool visible)
    {
        if (visible)
            Show();
        else
            Hide();
    }

    public bool Visible
    {
        get { return IsVisible; }
        set { SetVisible(value); }
    }

    // Still hiding counts as visible: only at rest hidden is it not.
    public bool IsVisible
    {
        get { return !(direction <= 0.0f && Mathf.Abs(progress) < Epsilon); }
    }

    public bool IsHidden
    {
        get { return isHidden; }
    }

    // Before its start a panel that starts hidden still stands at its shown
    // place: it takes no touch there either.
    public override bool TakesTouches
    {
        get { return m_Started ? direction > 0.0f || (direction == 0.0f && !isHidden) : !startHidden; }
    }

    void Update()
    {
        Step(Time.deltaTime);
    }

    // One frame of dt seconds.
    public void Step(float dt)
    {
        if (recomputePlaces)
        {
            ComputePlaces();
            recomputePlaces = false;
        }
        progress += direction * dt * speed;
        bool finished = false;
        if (direction < 0.0f && progress < 0.0f)
        {
            progress = 0.0f;
            direction = 0.0f;
            enabled = false;
            isHidden = true;
            finished = true;
        }
        else if (direction > 0.0f && progress > 1.0f)
        {
            progress = 1.0f;
            direction = 0.0f;
            enabled = false;
            isHidden = false;
            finished = true;
        }
        if (finished && Changed != null)
            Changed(this);

        float fraction = !mirrorCurveWhenHiding || direction >= 0.0f ? curve.Evaluate(progress) : 1.0f - curve.Evaluate(1.0f - progress);
        // Component by component: every moving panel runs this each frame.
        Vector3 p;
        p.x = hiddenPosition.x + (shownPosition.x - hiddenPosition.x) * fraction;
        p.y = hiddenPosition.y + (shownPosition.y - hiddenPosition.y) * fraction;
        p.z = hiddenPosition.z + (shownPosition.z - hiddenPosition.z) * fraction;
        currentPosition = p;
        if (snapStep.x > Epsilon)
            p.x = (float)Math.Floor(p.x / snapStep.x) * snapStep.x;
        if (snapStep.y > Epsilon)
            p.y = (float)Math.Floor(p.y / snapStep.y) * snapStep.y;
        if (snapStep.z > Epsilon)
            p.z = (float)Math.Floor(p.z / snapStep.z) * snapStep.z;
        CachedTransform.localPosition = p;
    }
}
