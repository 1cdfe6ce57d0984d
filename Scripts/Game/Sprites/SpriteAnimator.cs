using System;
using System.Collections.Generic;
using QuarnEngine;

// Shows one sprite at a time on a single quad and flips through the frames of
// named clips. Every frame's quad is computed when the mesh is built, so
// playing only swaps four vertices and four texture coordinates. The
// component switches itself off when nothing needs animating.
public class SpriteAnimator : MonoBehaviour
{
    const string kNoSetError = " has no sprite set for its frames.  ";
    const string kMissingSpriteMessage = "Sprite animator misses the sprite #";
    const string kInClipMessage = " of its clip #";
    const string kNameSeparator = ": ";

    public enum ClipWrapMode
    {
        // The shown frame wraps around.
        Loop = 0,
        // Stays on the last frame and keeps running.
        HoldLast = 1,
        // Stops on the last frame and disables the animator.
        PlayOnce = 2,
    }

    [Serializable]
    public class SpriteFrame
    {
        public string spriteName;
        // Corners lower-left, upper-left, upper-right, lower-right; made by BuildMesh.
        [NonSerialized] public Vector3[] vertices;
        [NonSerialized] public Vector2[] uvs;
        public int buildTag;
    }

    [Serializable]
    public class SpriteClip
    {
        public const string DefaultName = "Unnamed clip";

        public string name = DefaultName;
        public List<SpriteFrame> frames = new List<SpriteFrame>();
        // Play position in frames, not seconds.
        public float time;
        public float framesPerSecond = 10;
        // The frame shown, before wrapping.
        public int frameIndex;
        public ClipWrapMode wrapMode = ClipWrapMode.Loop;

        public void Reset()
        {
            time = 0;
            frameIndex = 0;
        }
    }

    public List<SpriteClip> clips = new List<SpriteClip>();
    [SerializeField] int m_CurrentClip;
    [SerializeField] Color m_Color = Color.white;
    [SerializeField] VerticalAnchor m_VerticalAnchor = VerticalAnchor.Bottom;
    [SerializeField] HorizontalAnchor m_HorizontalAnchor = HorizontalAnchor.Left;
    [SerializeField] bool m_HalveForHighRes;
    // Seconds before the first advance; consumed once.
    public float startDelay;

    Mesh m_Mesh;
    // The mesh this component made (a copy's is its original's, or none).
    Mesh m_MadeMesh;
    Vector3[] m_Vertices;
    Vector2[] m_UVs;
    Color[] m_Colors;

    public int currentClip
    {
        get { return m_CurrentClip; }
        set { SetClipIndex(value); }
    }

    public Color color
    {
        get { return m_Color; }
    }

    public VerticalAnchor verticalAnchor
    {
        get { return m_VerticalAnchor; }
        set { if (value != m_VerticalAnchor) { m_VerticalAnchor = value; Rebuild(); } }
    }

    public HorizontalAnchor horizontalAnchor
    {
        get { return m_HorizontalAnchor; }
        set { if (value != m_HorizontalAnchor) { m_HorizontalAnchor = value; Rebuild(); } }
    }

    // Frames at half size when the set uses its high-resolution texture.
    public bool halveForHighRes
    {
        get { return m_HalveForHighRes; }
        set { if (value != m_HalveForHighRes) { m_HalveForHighRes = value; Rebuild(); } }
    }

    public Mesh mesh
    {
        get { return m_Mesh; }
    }

    SpriteClip Current
    {
        get { return m_CurrentClip >= 0 && m_CurrentClip < clips.Count ? clips[m_CurrentClip] : null; }
    }

    public static SpriteSet FindSpriteSet(Component c)
    {
        return SpriteRendering.FindSpriteSet(c);
    }

    public static SpriteSet FindSpriteSet(GameObject go)
    {
        SpriteSetHolder holder = go.GetComponent<SpriteSetHolder>();
        return holder != null ? holder.spriteSet : null;
    }

    int FindClip(string clipName)
    {
        for (int i = 0; i < clips.Count; i++)
        {
            if (clips[i].name == clipName)
                return i;
        }
        return -1;
    }

    // Shows the named clip without restarting it when it is already current;
    // does not re-enable an animator that PlayOnce stopped.
    public void Play(string clipName)
    {
        SpriteClip current = Current;
        if (current != null && current.name == clipName)
            return;
        int index = FindClip(clipName);
        if (index < 0)
            return;
        SetClipIndex(index);
        ShowFrame();
    }

    public void Play(string clipName, int frame, bool wrap)
    {
        Play(clipName);
        SetFrame(frame, wrap);
    }

    public void PlayFromFrame(string clipName, int frame)
    {
        Play(clipName);
        SetFrame(frame, true);
    }

    // The name the game's own scripts use for Play with a frame.
    public void PlayAtFrame(string clipName, int frame, bool wrap)
    {
        Play(clipName, frame, wrap);
    }

    public void PlayIndex(int index, int frame, bool wrap = true)
    {
        SetClipIndex(index);
        SetFrame(frame, wrap);
    }

    // Rewinds the named clip and animates it: the only way back from PlayOnce.
    public void Restart(string clipName)
    {
        int index = FindClip(clipName);
        if (index < 0)
            return;
        SetClipIndex(index);
        SpriteClip clip = clips[index];
        clip.Reset();
        ShowFrame();
        if (clip.frames.Count > 0)
            enabled = true;
    }

    // The name the game's own scripts use for Restart.
    public void Animate(string clipName)
    {
        Restart(clipName);
    }

    public void SetClipIndex(int index)
    {
        if (index == m_CurrentClip || index < 0 || index >= clips.Count)
            return;
        m_CurrentClip = index;
        clips[index].Reset();
        ShowFrame();
    }

    // Frames below 0 count as 0. The clip's time stays, so the next advance
    // shows the frame the time gives.
    public void SetFrame(int frame, bool wrap = true)
    {
        SpriteClip clip = Current;
        if (clip == null || clip.frames.Count == 0)
            return;
        frame = Math.Max(frame, 0);
        int f = wrap ? frame % clip.frames.Count : Math.Min(frame, clip.frames.Count - 1);
        if (f == clip.frameIndex)
            return;
        clip.frameIndex = f;
        ShowFrame();
    }

    public string CurrentClipName()
    {
        SpriteClip clip = Current;
        return clip != null ? clip.name : null;
    }

    public void SetColor(Color c)
    {
        if (!SpriteColors.Differs(c, m_Color))
            return;
        m_Color = c;
        if (m_Mesh != null)
            m_Colors = SpriteColors.Apply(m_Mesh, m_Colors, 4, c);
    }

    public void Rebuild()
    {
        BuildMesh(false);
    }

    public void RebuildUnsaved(object unused1, object unused2)
    {
        SpriteRendering.RebuildUnsaved(this, () => m_Mesh, Rebuild);
    }

    public bool ReleaseSharedMesh()
    {
        return SpriteRendering.ReleaseSharedMesh(this, ref m_Mesh, m_MadeMesh);
    }

    public void ShowFrame()
    {
        SpriteClip clip = Current;
        if (clip == null || clip.frames.Count == 0 || m_Mesh == null)
            return;
        SpriteFrame frame = clip.frames[clip.frameIndex % clip.frames.Count];
        if (frame.vertices == null)
            return;
        Array.Copy(frame.vertices, m_Vertices, 4);
        Array.Copy(frame.uvs, m_UVs, 4);
        m_Mesh.vertices = m_Vertices;
        m_Mesh.uv = m_UVs;
        m_Mesh.RecalculateBounds();
    }

    void Start()
    {
        bool animates = false;
        for (int i = 0; i < clips.Count; i++)
            animates |= clips[i].frames.Count > 1;
        if (!animates)
            enabled = false;
        Rebuild();
    }

    void Update()
    {
        AdvanceFrame(Time.deltaTime);
    }

    public void BuildMesh(bool force)
    {
        ReleaseSharedMesh();
        if (m_Mesh == null || force)
        {
            if (m_Mesh != null)
                m_Mesh.Clear();
            else
                m_Mesh = m_MadeMesh = new Mesh();
            m_Vertices = new Vector3[4];
            m_UVs = new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0) };
            m_Colors = new Color[] { m_Color, m_Color, m_Color, m_Color };
            m_Mesh.vertices = m_Vertices;
            m_Mesh.uv = m_UVs;
            m_Mesh.colors = m_Colors;
            m_Mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
        }
        SpriteSet set = FindSpriteSet(this);
        bool high = set != null && set.UsesHighResTexture();
        for (int c = 0; c < clips.Count; c++)
        {
            List<SpriteFrame> frames = clips[c].frames;
            for (int f = 0; f < frames.Count; f++)
            {
                if (set == null)
                {
                    Debug.LogError(ToolkitUtils.GetPath(transform, "/") + kNoSetError);
                    break;
                }
                SpriteFrame frame = frames[f];
                SpriteSet.Sprite sprite = set.FindSprite(frame.spriteName);
                frame.vertices = new Vector3[4];
                frame.uvs = new Vector2[4];
                if (sprite == null)
                {
                    Debug.Log(kMissingSpriteMessage + f + kInClipMessage + c + kNameSeparator + frame.spriteName);
                    continue;
                }
                BuildFrame(frame, sprite, high);
            }
        }
        if (Current == null)
            m_CurrentClip = 0;
        ShowFrame();
        SpriteRendering.ShowMesh(this, m_Mesh);
    }

    void BuildFrame(SpriteFrame frame, SpriteSet.Sprite sprite, bool high)
    {
        float oy = -SlicedSprite.AnchorFraction((int)m_VerticalAnchor) * sprite.sourceSize.y;
        float ox = -SlicedSprite.AnchorFraction((int)m_HorizontalAnchor) * sprite.sourceSize.x;
        // At high resolution an even offset keeps a halved quad on whole pixels.
        oy = ToolkitUtils.Snap(oy, high && sprite.size.y > 2 ? 2.0f : 1.0f);
        ox = ToolkitUtils.Snap(ox, high && sprite.size.x > 2 ? 2.0f : 1.0f);
        float x0 = sprite.offset.x;
        float x1 = sprite.offset.x + sprite.size.x;
        float y0 = sprite.offset.y;
        float y1 = sprite.offset.y + sprite.size.y;
        if (m_HalveForHighRes && high)
        {
            x0 *= 0.5f;
            x1 *= 0.5f;
            y0 *= 0.5f;
            y1 *= 0.5f;
            ox *= 0.5f;
            oy *= 0.5f;
        }
        frame.vertices[0] = new Vector3(x0 + ox, y0 + oy, 0);
        frame.vertices[1] = new Vector3(x0 + ox, y1 + oy, 0);
        frame.vertices[2] = new Vector3(x1 + ox, y1 + oy, 0);
        frame.vertices[3] = new Vector3(x1 + ox, y0 + oy, 0);
        Rect uv = sprite.uvRect;
        frame.uvs[0] = new Vector2(uv.x, uv.y);
        frame.uvs[1] = new Vector2(uv.x, uv.y + uv.height);
        frame.uvs[2] = new Vector2(uv.x + uv.width, uv.y + uv.height);
        frame.uvs[3] = new Vector2(uv.x + uv.width, uv.y);
    }

    // One frame's advance by dt seconds.
    public void AdvanceFrame(float dt)
    {
        float carry = 0;
        if (startDelay > 0)
        {
            startDelay -= dt;
            if (startDelay > 0)
                return;
            carry = -startDelay;
        }
        SpriteClip clip = Current;
        if (clip == null)
            return;
        // On the frame the delay runs out the clip advances by the overshoot
        // and by the whole frame.
        clip.time += carry * clip.framesPerSecond;
        clip.time += dt * clip.framesPerSecond;
        int old = clip.frameIndex;
        clip.frameIndex = Mathf.FloorToInt(clip.time);
        int last = clip.frames.Count - 1;
        if (clip.wrapMode == ClipWrapMode.HoldLast)
        {
            clip.frameIndex = Math.Min(clip.frameIndex, last);
        }
        else if (clip.wrapMode == ClipWrapMode.PlayOnce && clip.frameIndex >= last)
        {
            clip.frameIndex = last;
            enabled = false;
        }
        if (clip.frameIndex != old)
            ShowFrame();
    }
}
