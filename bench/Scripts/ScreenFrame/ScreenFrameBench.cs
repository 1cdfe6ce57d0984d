using System;
using QuarnEngine;

// The managed half of the screen frame benchmark: 40 panels sliding back and
// forth and the key indicators of two balls lit every frame; beside it, one
// plain loop that writes the same positions and colours itself. The benchmark
// calls a step after every frame of either.
public static class ScreenFrameBench
{
    public const int PanelCount = 40;

    static GameObject[] s_Objects = new GameObject[0];

    static Ball s_First;
    static Ball s_Second;
    static Transform[] s_Plain = new Transform[0];
    static SpriteAnimator[] s_PlainSprites = new SpriteAnimator[0];
    static float[] s_Progress = new float[PanelCount];
    static float[] s_Direction = new float[PanelCount];
    static int s_Frame;

    // Turns every panel around when it arrives, so that all keep moving.
    static void Turn(Hideable h)
    {
        h.SetVisible(h.IsHidden);
    }

    // After each frame of the panels: the keys of both balls, in a pattern
    // that changes every frame.
    public static void StepScreens()
    {
        s_Frame++;
        int k = s_Frame & 15;
        PlayScreen.ShowKeys(s_First, (k & 1) != 0, (k & 2) != 0, (k & 4) != 0, (k & 8) != 0);
        PlayScreen.ShowKeys(s_Second, (k & 8) != 0, (k & 4) != 0, (k & 2) != 0, (k & 1) != 0);
    }

    // The plain loop: the same linear slides and the same sprite colours.
    public static void StepPlain()
    {
        float dt = Time.deltaTime;
        for (int i = 0; i < s_Plain.Length; i++)
        {
            float p = s_Progress[i] + s_Direction[i] * dt * 0.5f;
            if (p > 1.0f || p < 0.0f)
            {
                p = Mathf.Clamp01(p);
                s_Direction[i] = -s_Direction[i];
            }
            s_Progress[i] = p;
            Vector3 v = new Vector3(i * 10.0f, -300.0f + 300.0f * p, 0.0f);
            v.x = Mathf.Floor(v.x);
            v.y = Mathf.Floor(v.y);
            s_Plain[i].localPosition = v;
        }
        s_Frame++;
        int k = s_Frame & 15;
        Color c = new Color(0.2f, 0.5f, 0.1f, 0.35f);
        for (int i = 0; i < s_PlainSprites.Length; i++)
        {
            c.a = ((k >> (i % 4)) & 1) != 0 ? 1.0f : 0.35f;
            s_PlainSprites[i].SetColor(c);
        }
    }

    static SpriteAnimator[] Indicators(string prefix)
    {
        SpriteAnimator[] set = new SpriteAnimator[6];
        for (int i = 0; i < 6; i++)
            set[i] = new GameObject(prefix + (i + 1)).AddComponent<SpriteAnimator>();
        return set;
    }

    public static void MakeScreens()
    {
        GameObject holder = new GameObject("Screens");
        Hideable[] panels = new Hideable[PanelCount];
        for (int i = 0; i < PanelCount; i++)
        {
            GameObject go = new GameObject("Panel");
            go.transform.parent = holder.transform;
            go.transform.localPosition = new Vector3(i * 10.0f, 0.0f, 0.0f);
            Hideable h = go.AddComponent<Hideable>();
            h.hiddenOffset = new Vector3(0.0f, -300.0f, 0.0f);
            h.speed = 0.5f;
            h.startHidden = (i & 1) != 0;
            panels[i] = h;
        }
        Hideable.Changed -= Turn;
        Hideable.Changed += Turn;

        GameObject screenObject = new GameObject("Play Screen");
        screenObject.active = false;
        PlayScreen screen = screenObject.AddComponent<PlayScreen>();
        screen.keyIndicatorsA = Indicators("A");
        screen.keyIndicatorsB = Indicators("B");
        PlayScreen.Instance = screen;
        s_First = MakeBall("FirstBall", -1);
        s_Second = MakeBall("SecondBall", 1);
        s_Objects = new GameObject[] { holder, screenObject, s_First.gameObject, s_Second.gameObject };
    }

    static Ball MakeBall(string name, int side)
    {
        GameObject go = new GameObject(name);
        go.active = false;
        Ball ball = go.AddComponent<Ball>();
        ball.side = side;
        return ball;
    }

    public static void MakePlain()
    {
        GameObject holder = new GameObject("Plain");
        s_Plain = new Transform[PanelCount];
        for (int i = 0; i < PanelCount; i++)
        {
            GameObject go = new GameObject("Panel");
            go.transform.parent = holder.transform;
            s_Plain[i] = go.transform;
            s_Progress[i] = (i % 10) * 0.1f;
            s_Direction[i] = 1.0f;
        }
        s_PlainSprites = new SpriteAnimator[12];
        Array.Copy(Indicators("A"), 0, s_PlainSprites, 0, 6);
        Array.Copy(Indicators("B"), 0, s_PlainSprites, 6, 6);
        s_Objects = new GameObject[] { holder };
    }

    // Panels still moving: none may have come to rest.
    public static int Moving()
    {
        int moving = 0;
        foreach (Hideable h in QuarnEngine.Object.FindObjectsOfType(typeof(Hideable)))
            if (h.enabled)
                moving++;
        return moving;
    }

    public static void Clear()
    {
        Hideable.Changed -= Turn;
        PlayScreen.Instance = null;
        s_Plain = new Transform[0];
        s_PlainSprites = new SpriteAnimator[0];
        foreach (GameObject go in s_Objects)
            QuarnEngine.Object.Destroy(go);
        s_Objects = new GameObject[0];
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }
}
