using System.Collections.Generic;
using QuarnEngine;

// Makes the camera on its object a pixel camera: orthographic, one world unit
// per pixel of the logical screen, origin at the lower-left corner. It also
// says whether this device draws at high resolution, and places the grid
// gizmos below it for the screen size.
public class SpriteCamera : MonoBehaviour
{
    const string kNotOrthographicWarning = "The sprite camera is now orthographic.";
    const string kMisalignedWarning = "Sprite off its pixel grid:";
    // Objects with this tag, and everything below them, may sit off the grid.
    public const string AlignmentIgnoreTag = "AlignmentIgnore";

    // Re-project every frame with the raw screen size (the gizmos stay).
    public bool liveUpdate;
    // The frame drawn as the editor gizmo.
    public int referenceWidth = 480;
    public int referenceHeight = 320;
    // Bit n set: device class n uses high-resolution assets.
    public int highResDeviceMask;
    // The projection last applied.
    public Matrix4x4 projection;

    Camera TargetCamera
    {
        get { return camera as Camera; }
    }

    void Start()
    {
        SetUp();
    }

    public void SetUp()
    {
        Camera target = TargetCamera;
        if (target != null && !target.orthographic)
        {
            Debug.LogWarning(kNotOrthographicWarning);
            target.orthographic = true;
        }
        SetScreenSize(Screen.width, Screen.height);
    }

    // For a given physical size: normalized, projected, children placed.
    public void SetScreenSize(int width, int height)
    {
        QuadBuilder.NormalizeScreenSize(ref width, ref height);
        ApplyProjection(width, height);
        NotifyChildren(width, height);
    }

    public void ApplyProjection(int width, int height)
    {
        Camera target = TargetCamera;
        float near = target != null ? target.nearClipPlane : 0.0f;
        float far = target != null ? target.farClipPlane : 1.0f;
        projection = PixelProjection((int)Application.platform, width, height, near, far);
        if (target != null)
            target.projectionMatrix = projection;
    }

    // The desktop platforms address pixel centres half a pixel apart from
    // the phone.
    internal static Matrix4x4 PixelProjection(int platform, int width, int height, float near, float far)
    {
        float ox = ToolkitUtils.IsDesktopPlatform(platform) ? 0.5f : 0.0f;
        float oy = ToolkitUtils.IsDesktopPlatform(platform) ? -0.5f : 0.0f;
        return Matrix4x4.Ortho(ox, width + ox, oy, height + oy, near, far);
    }

    // Inactive gizmos and snappers too, depth first; snappers after the
    // gizmos have moved. One walk finds both, by type objects rather than
    // the generic hierarchy search: the runtime builds that search's code
    // for each type at its first use, and the camera starts in the first
    // frame.
    public void NotifyChildren(int width, int height)
    {
        List<Component> gizmos = new List<Component>();
        List<Component> snaps = new List<Component>();
        CollectNotified(transform, gizmos, snaps);
        for (int i = 0; i < gizmos.Count; i++)
            ((GridGizmo)gizmos[i]).Reposition(width, height);
        for (int i = 0; i < snaps.Count; i++)
            ((PixelSnap)snaps[i]).ApplySnap();
    }

    static void CollectNotified(Transform node, List<Component> gizmos, List<Component> snaps)
    {
        AddAll(gizmos, node.GetComponents(typeof(GridGizmo)));
        AddAll(snaps, node.GetComponents(typeof(PixelSnap)));
        int count = node.childCount;
        for (int i = 0; i < count; i++)
            CollectNotified(node.GetChild(i), gizmos, snaps);
    }

    // One by one: adding a range goes through the collection interfaces,
    // which the runtime sets up for the element type at their first use.
    static void AddAll(List<Component> list, Component[] found)
    {
        for (int i = 0; found != null && i < found.Length; i++)
            list.Add(found[i]);
    }

    void Update()
    {
        if (liveUpdate)
            ApplyProjection(Screen.width, Screen.height);
    }

    public bool HasResolutionFlag()
    {
        return (highResDeviceMask & (1 << (QuadBuilder.GetDeviceClass() & 31))) != 0;
    }

    // Logs every object below the camera that does not sit on a whole pixel.
    public void CheckPixelAlignment()
    {
        List<Transform> misaligned = new List<Transform>();
        CollectMisaligned(transform, misaligned);
        for (int i = 0; i < misaligned.Count; i++)
            Debug.LogWarning(kMisalignedWarning + ToolkitUtils.GetPath(misaligned[i], "/"));
    }

    // Depth first, children in transform order; an ignored object's subtree
    // is not examined.
    public void CollectMisaligned(Transform parent, List<Transform> misaligned)
    {
        for (int i = 0; i < parent.childCount; i++)
        {
            Transform child = parent.GetChild(i);
            if (child.tag == AlignmentIgnoreTag)
                continue;
            Vector3 q = transform.InverseTransformPoint(child.position);
            Vector3 r = ToolkitUtils.SnapRound(q, new Vector3(1, 1, 0));
            if (Mathf.Abs(q.x - r.x) > 0.1f || Mathf.Abs(q.y - r.y) > 0.1f)
                misaligned.Add(child);
            CollectMisaligned(child, misaligned);
        }
    }

    void OnDrawGizmos()
    {
        Camera target = TargetCamera;
        if (target == null)
            return;
        float near = target.nearClipPlane;
        float far = target.farClipPlane;
        Gizmos.color = Color.red;
        Gizmos.matrix = transform.localToWorldMatrix;
        Gizmos.DrawWireCube(new Vector3(referenceWidth / 2.0f, referenceHeight / 2.0f, far - (far - near) / 2.0f),
            new Vector3(referenceWidth, referenceHeight, far - near));
    }
}

// A layout node anchored to the screen: placed by the sprite camera above it
// when the camera starts or is given a new size. A grid gizmo also marks its
// subtree as already scaled for high resolution, so gizmos and labels below
// another gizmo are not scaled again.
public class GridGizmo : MonoBehaviour
{
    public enum GridAnchor
    {
        Zero = 0,
        Half = 1,
        Full = 2,
        // The position listed for the screen size, when it is listed.
        Table = 3,
    }

    [System.Serializable]
    public class ScreenPositionEntry
    {
        public int width;
        public int height;
        public float x;
        public float y;

        public ScreenPositionEntry(int width, int height, float x, float y)
        {
            this.width = width;
            this.height = height;
            this.x = x;
            this.y = y;
        }
    }

    public ScreenPositionEntry[] screenPositions = new ScreenPositionEntry[]
    {
        new ScreenPositionEntry(1024, 768, 512, 384),
        new ScreenPositionEntry(960, 640, 480, 320),
        new ScreenPositionEntry(480, 320, 240, 160),
        new ScreenPositionEntry(544, 408, 272, 204),
    };
    public GridAnchor horizontalAnchor = GridAnchor.Zero;
    public GridAnchor verticalAnchor = GridAnchor.Zero;

    public void Reposition(int width, int height)
    {
        transform.hideFlags = HideFlags.DontSave;
        Vector3 p = transform.localPosition;
        ScreenPositionEntry entry = FindResolution(width, height);
        p.x = Place(horizontalAnchor, width, entry != null ? entry.x : p.x, p.x);
        p.y = Place(verticalAnchor, height, entry != null ? entry.y : p.y, p.y);
        SpriteCamera spriteCamera = ToolkitUtils.FindInParents(gameObject, typeof(SpriteCamera)) as SpriteCamera;
        GridGizmo marker = ToolkitUtils.FindInParents(gameObject, typeof(GridGizmo)) as GridGizmo;
        bool halve = marker == null && spriteCamera != null && spriteCamera.HasResolutionFlag();
        transform.localScale = halve ? new Vector3(0.5f, 0.5f, 1.0f) : Vector3.one;
        transform.localPosition = p;
        transform.hideFlags = 0;
    }

    static float Place(GridAnchor anchor, int size, float listed, float current)
    {
        switch (anchor)
        {
            case GridAnchor.Zero: return 0.0f;
            case GridAnchor.Half: return Mathf.Floor(size / 2.0f);
            case GridAnchor.Full: return size;
            case GridAnchor.Table: return listed;
            default: return current;
        }
    }

    public ScreenPositionEntry FindResolution(int width, int height)
    {
        for (int i = 0; i < screenPositions.Length; i++)
        {
            if (screenPositions[i].width == width && screenPositions[i].height == height)
                return screenPositions[i];
        }
        return null;
    }

    void OnDrawGizmos()
    {
        Vector3 p = transform.position;
        Gizmos.color = new Color(1, 0, 1, 1);
        Gizmos.DrawLine(p - 10 * Vector3.up, p + 10 * Vector3.up);
        Gizmos.DrawLine(p - 10 * Vector3.right, p + 10 * Vector3.right);
        Gizmos.color = Color.yellow;
        Gizmos.DrawWireCube(p, new Vector3(20, 20, 20));
    }
}
