using System;
using QuarnEngine;

// A vertical list of template clones that the player drags with a swipe.
// After release the list coasts and springs back when it is beyond either
// end. Buttons inside listen to DragStarted so a drag never completes a press.
public class ScrollingContainer : MonoBehaviour
{
    public const string ScrollItemNamePrefix = Literals.ScrollItemNamePrefix;

    // Per-frame momentum kept while coasting, and how fast the list springs
    // back (fraction of the distance per second, clamped to one frame).
    const float kCoastDecay = 0.9f;
    const float kSpringRate = 20.0f;

    [NonSerialized] public SpriteCamera spriteCamera;
    Action<ScrollingContainer> m_DragStarted;
    [NonSerialized] public float velocity;
    [NonSerialized] public float scrollPosition;
    [NonSerialized] public float maxScroll;
    public float viewWidth = 300.0f;
    public float bottomMargin = 64.0f;
    public float viewHeight = 680.0f;
    [NonSerialized] public Vector3 basePosition;
    [NonSerialized] public float lastTouchY;
    [NonSerialized] public int dragTouchId = -1;
    [NonSerialized] public float contentOffset;

    InputSwipe m_Swipe;
    // Looked up once: every frame writes the list's position.
    [NonSerialized] Transform m_Transform;

    public event Action<ScrollingContainer> DragStarted
    {
        add { m_DragStarted += value; }
        remove { m_DragStarted -= value; }
    }

    public bool Dragging
    {
        get { return dragTouchId >= 0; }
    }

    void Awake()
    {
        spriteCamera = null;
        for (Transform t = transform.parent; t != null; t = t.parent)
        {
            spriteCamera = t.GetComponent<SpriteCamera>();
            if (spriteCamera != null)
                break;
        }
        int width = Screen.width;
        int height = Screen.height;
        QuadBuilder.NormalizeScreenSize(ref width, ref height);
        float h = height;
        if (spriteCamera != null && spriteCamera.HasResolutionFlag())
            h *= 2.0f;
        viewHeight = h - bottomMargin;
    }

    void Start()
    {
        basePosition = transform.localPosition;
        m_Swipe = (InputSwipe)FindObjectOfType(typeof(InputSwipe));
        if (m_Swipe != null)
        {
            m_Swipe.SwipeMoved += OnSwipeMoved;
            m_Swipe.SwipeEnded += OnSwipeEnded;
        }
    }

    void OnDestroy()
    {
        // The swipe detector may outlive the list (it can sit on a kept object).
        if (m_Swipe != null)
        {
            m_Swipe.SwipeMoved -= OnSwipeMoved;
            m_Swipe.SwipeEnded -= OnSwipeEnded;
        }
    }

    public Transform AddItem(Transform template, string name)
    {
        GameObject clone = (GameObject)Instantiate(template.gameObject, template.position, template.rotation);
        Transform item = clone.transform;
        item.parent = transform;
        item.localPosition = template.localPosition + new Vector3(0.0f, contentOffset, 0.0f);
        item.localScale = template.localScale;
        clone.name = ScrollItemNamePrefix + name;
        contentOffset += template.localPosition.y;
        maxScroll = Mathf.Max(-contentOffset - viewHeight, 0.0f);
        return item;
    }

    // Whether a screen point lies inside the touch window; all bounds are exclusive.
    public bool InWindow(Vector2 screenPoint)
    {
        if (spriteCamera == null)
            return true;
        Vector3 world = spriteCamera.transform.TransformPoint(new Vector3(screenPoint.x, screenPoint.y, 0.0f));
        Vector3 local = transform.InverseTransformPoint(world);
        float y = local.y + scrollPosition;
        return local.x > 0.0f && local.x < viewWidth && y > -viewHeight && y < 0.0f;
    }

    public void OnSwipeMoved(InputSwipe.Swipe swipe)
    {
        if (dragTouchId < 0)
        {
            if (!InWindow(swipe.StartPosition))
                return;
            dragTouchId = swipe.TouchId;
            lastTouchY = swipe.Position.y;
            if (m_DragStarted != null)
                m_DragStarted(this);
        }
        if (dragTouchId != swipe.TouchId)
            return;
        float dy = swipe.Position.y - lastTouchY;
        lastTouchY = swipe.Position.y;
        scrollPosition += dy;
        float dt = Time.deltaTime;
        // A frame without time (a paused clock) keeps the last momentum rather than dividing by zero.
        if (dt > 0.0f)
            velocity = dy / dt;
    }

    public void OnSwipeEnded(InputSwipe.Swipe swipe)
    {
        if (dragTouchId >= 0 && dragTouchId == swipe.TouchId)
            dragTouchId = -1;
    }

    void Update()
    {
        Step(Time.deltaTime);
    }

    // Inlined into the frame's update: the call costs more than its tests.
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
    public void Step(float dt)
    {
        Transform own = m_Transform;
        if (ReferenceEquals(own, null))
            m_Transform = own = transform;
        Vector3 at = basePosition;
        at.y += scrollPosition;
        own.localPosition = at;
        if (dragTouchId >= 0)
            return;
        scrollPosition += velocity * dt;
        velocity *= kCoastDecay;
        if (scrollPosition < 0.0f)
        {
            velocity = 0.0f;
            scrollPosition = Mathf.Lerp(scrollPosition, 0.0f, Mathf.Clamp01(dt * kSpringRate));
        }
        else if (scrollPosition > maxScroll)
        {
            velocity = 0.0f;
            scrollPosition = Mathf.Lerp(scrollPosition, maxScroll, Mathf.Clamp01(dt * kSpringRate));
        }
    }
}
