using System.Collections.Generic;
using QuarnEngine;

// One player's ball. It simulates its own flight in fixed steps (it is not a
// physics body), draws itself between the last two steps every frame, takes
// the push for its next bounce from a swipe or the keys while it falls, and
// reports every bounce to the game session.
public class Ball : MonoBehaviour
{
    public const string MainColorProperty = Literals.MainColorProperty;
    public const string MarkLowStraightSprite = Literals.MarkLowStraightSprite;
    public const string MarkLowSideSprite = Literals.MarkLowSideSprite;
    public const string MarkHighStraightSprite = Literals.MarkHighStraightSprite;
    public const string MarkHighSideSprite = Literals.MarkHighSideSprite;
    // Holding it lets one player push either ball.
    public const KeyCode SideOverrideKey = KeyCode.LeftShift;
    public const float SwipeTimeLimit = 0.5f;
    // The squared swipe length (in screen heights) at or below which a swipe is a tap-like low push.
    public const float ShortSwipeSquared = 0.010000001f;

    public delegate void PushedCallback(Ball ball);

    // While set, no ball moves, accepts input or is redrawn.
    public static bool Frozen;

    public KeyCode upKey = KeyCode.W;
    public KeyCode leftKey = KeyCode.A;
    public KeyCode downKey = KeyCode.S;
    public KeyCode rightKey = KeyCode.D;
    public KeyCode upRightKey = KeyCode.E;
    public KeyCode upLeftKey = KeyCode.Q;
    public Color ballColor = Color.red;
    public float splashScale = 20.0f;
    public bool markerCentred;
    public int side;
    public Component leftHint;
    public Component rightHint;
    public Material highlightMaterial;

    // Linked by the level after load.
    [System.NonSerialized] public Transform marker;
    [System.NonSerialized] public TrailRenderer trailPrefab;
    [System.NonSerialized] public Transform shadow;
    [System.NonSerialized] public MarkTrail marks;

    [System.NonSerialized] public TrailRenderer trail;
    [System.NonSerialized] public PushedCallback pushedCallback;
    [System.NonSerialized] public Queue<Vector2> scriptedMoves;
    [System.NonSerialized] public bool inputLocked;
    [System.NonSerialized] public bool held;
    [System.NonSerialized] public Vector2 position;
    [System.NonSerialized] public Vector2 previousPosition;
    [System.NonSerialized] public Vector2 velocity;
    [System.NonSerialized] public Vector2 launch;
    [System.NonSerialized] public bool pushed;
    [System.NonSerialized] public bool highPush;
    [System.NonSerialized] public bool lost;
    [System.NonSerialized] public float squash;
    [System.NonSerialized] public float beatTime;
    [System.NonSerialized] public bool risingHigh;
    [System.NonSerialized] public bool showMoveOnMark = true;
    [System.NonSerialized] public bool skipNextMark;
    [System.NonSerialized] public float landingSpeed;
    [System.NonSerialized] public bool nearFloorSent;
    [System.NonSerialized] public bool fallingSent;
    [System.NonSerialized] public float warningHeight = 3.0f;
    [System.NonSerialized] public int markBudget = -1;

    InputSwipe m_Swipes;
    bool m_LeftHintShown = true;
    bool m_RightHintShown = true;

    public Vector2 Position { get { return position; } }
    public bool IsLost { get { return lost; } set { lost = value; } }
    public float BeatTime { get { return beatTime; } }
    public bool IsInPlay { get { return !lost && gameObject.active; } }
    public bool IsPushed { get { return pushed; } }
    public int MarkBudget { set { markBudget = value; } }

    static float Gravity
    {
        get { return Physics.gravity.y; }
    }

    void Awake()
    {
        Reset();
        int w = Screen.width;
        int h = Screen.height;
        QuadBuilder.NormalizeScreenSize(ref w, ref h);
        if (marker != null)
        {
            SetRendererShown(marker, false);
            float s = w != 0 ? 1.3333f * h / w : 1.0f;
            marker.localScale = new Vector3(s, s, s);
        }
        if (shadow != null)
            SetRendererShown(shadow, false);
    }

    void Start()
    {
        useGUILayout = false;
        m_Swipes = (InputSwipe)FindObjectOfType(typeof(InputSwipe));
        if (m_Swipes != null)
            m_Swipes.SwipeMoved += OnSwipe;
        Renderer own = GetComponent<Renderer>();
        if (own != null)
            own.material.SetColor(MainColorProperty, ballColor);
        landingSpeed = -Mathf.Sqrt(-2.0f * Gravity * JumpHeight());
    }

    void OnDisable()
    {
        if (trail != null)
            Destroy(trail.gameObject);
        trail = null;
        if (marks != null)
            marks.Clear();
        if (marker != null)
            SetRendererShown(marker, false);
        if (shadow != null)
            SetRendererShown(shadow, false);
    }

    void OnDestroy()
    {
        if (m_Swipes != null)
            m_Swipes.SwipeMoved -= OnSwipe;
    }

    public void Reset()
    {
        position = new Vector2(transform.position.x, transform.position.y);
        previousPosition = position;
        if (marks != null)
        {
            marks.Clear();
            marks.AddMark();
        }
        inputLocked = false;
        held = false;
        lost = false;
        pushed = false;
        highPush = false;
        risingHigh = false;
        nearFloorSent = false;
        fallingSent = false;
        skipNextMark = false;
        launch = Vector2.zero;
        beatTime = 0.0f;
        showMoveOnMark = true;
        warningHeight = 3.0f;
        markBudget = -1;
        if (trailPrefab != null && trail != null)
        {
            Destroy(trail.gameObject);
            trail = null;
        }
    }

    public void Teleport(Vector2 p)
    {
        velocity = Vector2.zero;
        position = p;
        previousPosition = p;
        transform.position = new Vector3(p.x, p.y, 0.0f);
    }

    public void Kill()
    {
        if (!lost)
            EventDispatcher.Instance.Dispatch(GameEvents.BallLost, this);
        lost = true;
        if (shadow != null)
            SetRendererShown(shadow, false);
        velocity.x = position.x >= 0.0f ? 1.0f : -1.0f;
        if (marks != null)
            marks.Clear();
    }

    public void SetScriptedMoves(Vector2[] moves, bool leadIn)
    {
        if (scriptedMoves != null && scriptedMoves.Count != 0)
            return;
        showMoveOnMark = !leadIn;
        skipNextMark = leadIn;
        scriptedMoves = new Queue<Vector2>(moves);
    }

    public void ClearScriptedMoves()
    {
        scriptedMoves = null;
    }

    public Vector2I GetMove()
    {
        if (!pushed)
            return new Vector2I(0, 0);
        return new Vector2I(launch.x > 0.0f ? 1 : (launch.x < 0.0f ? -1 : 0), highPush ? 1 : 0);
    }

    static float JumpHeight()
    {
        GameSession session = GameSession.Instance;
        return session != null ? session.jumpHeight : 7.0f;
    }

    void FixedUpdate()
    {
        if (Frozen)
            return;
        Step(Time.fixedDeltaTime);
    }

    // One fixed step of the flight.
    public void Step(float dt)
    {
        GameSession session = GameSession.Instance;
        float g = Gravity;
        if (velocity.y < 0.0f && !risingHigh)
            UpdateNewestMark();
        if (held)
            return;

        if (velocity.y >= 0.0f)
        {
            fallingSent = false;
            nearFloorSent = false;
            inputLocked = false;
        }
        else
        {
            if (!nearFloorSent && position.y < warningHeight)
            {
                EventDispatcher.Instance.Dispatch(GameEvents.BallNearFloor, this);
                nearFloorSent = true;
            }
            if (!fallingSent && !lost)
            {
                EventDispatcher.Instance.Dispatch(GameEvents.BallFalling, this);
                fallingSent = true;
            }
            squash = !lost && scriptedMoves == null ? Mathf.InverseLerp(0.3f * landingSpeed, landingSpeed, velocity.y) : 0.0f;
            if (marks != null)
            {
                marks.intensity = squash * splashScale;
                marks.hideNewest = markBudget == 0 || skipNextMark;
            }
        }

        float floor = session != null ? session.floorHeight : 0.0f;
        float spacing = session != null ? session.laneSpacing : 2.0f;
        if (position.y < floor)
        {
            if (position.x <= -spacing || position.x >= spacing)
            {
                Kill();
            }
            else
            {
                position.y = floor;
                if (scriptedMoves == null)
                {
                    showMoveOnMark = true;
                }
                else if (scriptedMoves.Count == 0)
                {
                    pushed = true;
                    highPush = false;
                    launch.x = 0.0f;
                    showMoveOnMark = false;
                }
                else
                {
                    Vector2 m = scriptedMoves.Dequeue();
                    highPush = m.y > 0.0f;
                    pushed = true;
                    launch.x = m.x;
                }

                if (!pushed)
                {
                    if (!lost)
                        EventDispatcher.Instance.Dispatch(GameEvents.BallMissed, this);
                    Kill();
                    velocity.y = -0.3f * velocity.y;
                }
                else
                {
                    Bounce(session, g, spacing);
                }
            }
        }

        float oldVy = velocity.y;
        velocity.y += g * dt;
        if (!lost && risingHigh && oldVy > 0.0f && velocity.y <= 0.0f)
        {
            risingHigh = false;
            AddBudgetedMark();
        }
        previousPosition = position;
        position += velocity * dt;
    }

    void Bounce(GameSession session, float g, float spacing)
    {
        UpdateNewestMark();
        if (skipNextMark)
            skipNextMark = false;
        else
            AddBudgetedMark();

        float v = Mathf.Sqrt(-2.0f * g * JumpHeight());
        if (!highPush)
        {
            v = 0.5f * v;
            risingHigh = false;
            warningHeight = 0.5f;
        }
        else
        {
            risingHigh = true;
            warningHeight = 3.0f;
        }
        float flight = 2.0f * (v / -g);
        float period = highPush ? flight / 2.0f : flight;
        float now = Time.time;
        beatTime = now + period;
        if (session != null)
        {
            session.nextBeatTime = now + 0.25f * period;
            session.beatPeriod = period;
        }
        float direction = launch.x > 0.0f ? 1.0f : (launch.x < 0.0f ? -1.0f : 0.0f);
        float horizontal = direction * spacing / flight;
        if (session != null)
            session.OnBallBounced(side, position.x >= 0.0f ? 1 : -1, GetMove());
        EventDispatcher.Instance.Dispatch(GameEvents.BallBounced, this);
        pushed = false;
        velocity = new Vector2(horizontal, v);
        landingSpeed = -v;
        showMoveOnMark = true;
    }

    void AddBudgetedMark()
    {
        if (marks == null)
            return;
        if (markBudget < 0)
        {
            marks.AddMark();
        }
        else if (markBudget > 0)
        {
            marks.AddMark();
            markBudget--;
        }
    }

    void UpdateNewestMark()
    {
        if (marks == null || !pushed || !showMoveOnMark)
            return;
        int direction = launch.x > 0.0f ? 1 : (launch.x < 0.0f ? -1 : 0);
        string sprite;
        if (highPush)
            sprite = direction == 0 ? MarkHighStraightSprite : MarkHighSideSprite;
        else
            sprite = direction == 0 ? MarkLowStraightSprite : MarkLowSideSprite;
        if (direction < 0)
            marks.ShowOverlayMirrored(sprite);
        else
            marks.ShowOverlay(sprite);
    }

    bool AcceptsInput()
    {
        return !Frozen && scriptedMoves == null && !inputLocked && velocity.y < 0.0f && !lost;
    }

    // Reads a swipe as a push: (direction, 1 high / 0 low). False when the
    // swipe took too long to count.
    public static bool ClassifySwipe(Vector2 delta, float duration, float screenHeight, out Vector2I move)
    {
        move = new Vector2I(0, 0);
        if (!(duration < SwipeTimeLimit))
            return false;
        Vector2 d = delta / screenHeight;
        if (d.sqrMagnitude <= ShortSwipeSquared)
            return true;
        float angle = AngleFromUp(d);
        int direction = delta.x >= 0.0f ? 1 : -1;
        if (angle < 30.0f)
            move = new Vector2I(0, 1);
        else if (angle < 60.0f)
            move = new Vector2I(direction, 1);
        else
            move = new Vector2I(direction, 0);
        return true;
    }

    // Degrees between d and straight up, in double precision and to a
    // thousandth of a degree, so that a swipe drawn at exactly 30 or 60
    // degrees lands on the boundary rather than a rounding error either side.
    static float AngleFromUp(Vector2 d)
    {
        double degrees = System.Math.Atan2(System.Math.Abs((double)d.x), (double)d.y) * 180.0 / System.Math.PI;
        return (float)(System.Math.Round(degrees * 1000.0) / 1000.0);
    }

    public void OnSwipe(InputSwipe.Swipe swipe)
    {
        if (!AcceptsInput())
            return;
        GameSession session = GameSession.Instance;
        if (session != null && session.CountBallsInPlay() > 1 && !KeyInput.GetKey(SideOverrideKey))
        {
            float middle = 0.5f * Screen.width;
            if (side < 0 && !(swipe.StartPosition.x < middle))
                return;
            if (side > 0 && !(swipe.StartPosition.x > middle))
                return;
        }
        Vector2I move;
        if (!ClassifySwipe(swipe.Delta, swipe.Duration, Screen.height, out move))
            return;
        Register(move.x, move.y > 0);
        if (pushedCallback != null)
            pushedCallback(this);
    }

    void Register(int direction, bool high)
    {
        if (!pushed)
            EventDispatcher.Instance.Dispatch(GameEvents.BallPushed, this);
        pushed = true;
        highPush = high;
        launch.x = direction;
    }

    void Update()
    {
        ReadKeys();
        if (Frozen || held)
            return;
        Draw();
    }

    void ReadKeys()
    {
        bool left = KeyInput.GetKey(leftKey);
        bool right = KeyInput.GetKey(rightKey);
        bool upRight = Pressed(upRightKey);
        bool upLeft = Pressed(upLeftKey);
        bool up = Pressed(upKey);
        bool down = Pressed(downKey);
        PlayScreen.ShowKeys(this, down, up || upRight || upLeft, right || upRight, left || upLeft);
        if (!AcceptsInput())
            return;
        int l = left || upLeft ? -1 : 0;
        int r = right || upRight ? 1 : 0;
        if (up || upRight || upLeft)
            Register(l + r, true);
        else if (down || left || right)
            Register(l + r, false);
        if (pushed && pushedCallback != null)
            pushedCallback(this);
    }

    // Pressed this frame before a push is registered, held once one is, so
    // that holding a key keeps overwriting the registration.
    bool Pressed(KeyCode key)
    {
        return pushed ? KeyInput.GetKey(key) : KeyInput.GetKeyDown(key);
    }

    void Draw()
    {
        float fraction = Time.fixedDeltaTime > 0.0f ? (Time.time - Time.fixedTime) / Time.fixedDeltaTime : 1.0f;
        Vector2 drawn = Vector2.Lerp(previousPosition, position, fraction);
        transform.position = new Vector3(drawn.x, drawn.y, 0.0f);

        Camera camera = Camera.main;
        if (camera == null || (marker == null && shadow == null))
            return;
        int w = Screen.width;
        int h = Screen.height;
        float screenW = w;
        float screenH = h;
        QuadBuilder.NormalizeScreenSize(ref w, ref h);

        if (marker != null)
        {
            if (!lost)
                SetRendererShown(marker, true);
            Vector3 screen = camera.WorldToScreenPoint(new Vector3(drawn.x, drawn.y, 0.0f));
            float x = screen.x / screenW * w;
            if (markerCentred)
                x -= w / 2.0f;
            marker.localPosition = new Vector3(x, screen.y / screenH * h, marker.localPosition.z);
            if (trailPrefab != null && trail == null)
                MakeTrail();
        }

        if (shadow != null)
        {
            GameSession session = GameSession.Instance;
            float floor = session != null ? session.floorHeight : 0.0f;
            float leftLane = session != null ? session.leftLaneX : -1.0f;
            float spacing = session != null ? session.laneSpacing : 2.0f;
            if (!lost)
                SetRendererShown(shadow, true);
            Vector3 screen = camera.WorldToScreenPoint(new Vector3(drawn.x, floor, 0.0f));
            shadow.localPosition = new Vector3(Mathf.Round(screen.x / screenW * w), Mathf.Round(screen.y / screenH * h), shadow.localPosition.z);
            float alpha = Mathf.InverseLerp(floor + 3.0f, floor, drawn.y);
            float rightLane = leftLane + spacing;
            if (drawn.x > rightLane)
                alpha *= Mathf.InverseLerp(0.5f, 0.0f, drawn.x - rightLane);
            if (drawn.x < leftLane)
                alpha *= Mathf.InverseLerp(-0.5f, 0.0f, drawn.x - leftLane);
            Renderer r = shadow.GetComponent<Renderer>();
            if (r != null && r.sharedMaterial != null)
                r.sharedMaterial.SetColor(MainColorProperty, new Color(0.5f, 0.5f, 0.5f, alpha * 0.5f));
        }
    }

    void MakeTrail()
    {
        trail = (TrailRenderer)Instantiate(trailPrefab, transform.position, trailPrefab.transform.rotation);
        if (trail == null)
            return;
        trail.transform.parent = marker;
        trail.transform.localPosition = new Vector3(0.0f, 0.0f, 600.0f);
        float scale = marker.localScale.x;
        SpriteSet set = SpriteAnimator.FindSpriteSet(marker.gameObject);
        if (set != null && set.UsesHighResTexture())
            scale *= 0.5f;
        trail.startWidth *= scale;
        trail.endWidth *= scale;
    }

    public void UpdateIndicators()
    {
        GameSession session = GameSession.Instance;
        int ballsInPlay = session != null ? session.CountBallsInPlay() : 0;
        bool showLeft;
        bool showRight;
        if (!IsInPlay)
        {
            showLeft = showRight = ballsInPlay == 0 && side < 0;
        }
        else
        {
            showLeft = side < 0 || ballsInPlay == 1;
            showRight = side > 0 || ballsInPlay == 1;
        }
        if (leftHint != null && showLeft != m_LeftHintShown)
        {
            leftHint.gameObject.SetActiveWithChildren(showLeft);
            m_LeftHintShown = showLeft;
        }
        if (rightHint != null && showRight != m_RightHintShown)
        {
            rightHint.gameObject.SetActiveWithChildren(showRight);
            m_RightHintShown = showRight;
        }
        if (highlightMaterial != null)
        {
            Color c = highlightMaterial.GetColor(MainColorProperty);
            c.a = velocity.y >= 0.0f ? 0.0f : (1.0f - squash) * 0.5f;
            highlightMaterial.SetColor(MainColorProperty, c);
        }
    }

    static void SetRendererShown(Component c, bool shown)
    {
        Renderer r = c.GetComponent<Renderer>();
        if (r != null && r.enabled != shown)
            r.enabled = shown;
    }
}
