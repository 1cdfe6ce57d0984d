using QuarnEngine;

// A side-view platform character on the keyboard: walks (arrows), runs
// (left shift) and jumps (space or up), a press remembered for 0.3 s, with
// an optional second jump in the air. The body moves through its character
// controller in the fixed step; the visual follows it interpolated between
// steps, and the sprite animator shows the five clips.
public class CharacterMover : MonoBehaviour
{
    public const string MoverIdleClip = Literals.MoverIdleClip;
    public const string MoverWalkClip = Literals.MoverWalkClip;
    public const string MoverRunClip = Literals.MoverRunClip;
    public const string MoverJumpClip = Literals.MoverJumpClip;
    public const string MoverDoubleJumpClip = Literals.MoverDoubleJumpClip;

    const int LeftShiftKey = 304;
    const int SpaceKey = 32;
    const int UpArrowKey = 273;
    const int LeftArrowKey = 276;
    const int RightArrowKey = 275;

    public CharacterController Controller;
    public GameObject Visual;
    // Its parent transform is mirrored for left and right.
    public SpriteAnimator Sprite;
    // Units per second squared.
    public float Gravity = 95.0f;
    // Units per second.
    public float JumpSpeed = 20.0f;
    public float DoubleJumpSpeed = 26.0f;
    // Physics steps after take-off in which a second jump can start.
    public int JumpWindow = 14;
    public bool SmoothInput;
    public bool AllowDoubleJump;
    public int JumpStepsLeft;
    // Units per second asked for this frame: 4 walking, 12 running, signed.
    public float InputX;
    public float CurrentX;
    // The vertical (gravity and jump) velocity, carried between steps.
    public Vector3 Velocity;
    public bool Grounded;
    // Seconds left of a buffered jump press; runs negative afterwards.
    public float JumpTimer = -1.0f;
    public bool DoubleJumpArmed;
    public bool DoubleJumped;
    public Vector3 PreviousPosition;
    public bool Interpolate = true;
    public Vector3 GroundNormal = Vector3.up;
    public Vector3 VisualOffset = Vector3.zero;
    public bool ControlEnabled = true;
    // The x scale the visual eases towards.
    public float Facing = 1.0f;

    public bool IsControlEnabled
    {
        get { return ControlEnabled; }
    }

    public Vector3 CurrentVelocity
    {
        get { return Velocity; }
    }

    public float CurrentFacing
    {
        get { return Facing; }
    }

    void Start()
    {
        Controller = GetComponent<CharacterController>();
        if (Controller == null)
            Controller = gameObject.AddComponent<CharacterController>();
        Controller.radius = 0.38f;
        Controller.height = 1.5f;
        Controller.center = Vector3.zero;
        if (Visual != null)
            VisualOffset = Visual.transform.position - transform.position;
        Teleport(transform.position);
    }

    public void Teleport(Vector3 position)
    {
        Velocity = Vector3.zero;
        ControlEnabled = true;
        CurrentX = 0;
        PreviousPosition = position;
        transform.position = position;
    }

    public void Jump()
    {
        PlayClip(MoverJumpClip);
        if (ControlEnabled)
            JumpTimer = 0.3f;
    }

    public void MoveRight()
    {
        if (!ControlEnabled)
            return;
        Facing = 1;
        Walk(1);
    }

    // Leaves Facing as it is: the visual keeps easing towards its last
    // facing while the sprite's parent is mirrored directly.
    public void MoveLeft()
    {
        if (!ControlEnabled)
            return;
        Walk(-1);
    }

    void Walk(float side)
    {
        if (Sprite != null && Sprite.transform.parent != null)
            Sprite.transform.parent.localScale = new Vector3(side, 1, 1);
        bool run = Input.GetKey((KeyCode)LeftShiftKey);
        InputX = side * (run ? 12 : 4);
        if (JumpTimer < -0.3f)
            PlayClip(run ? MoverRunClip : MoverWalkClip);
    }

    void PlayClip(string clip)
    {
        if (Sprite != null)
            Sprite.Play(clip);
    }

    void Update()
    {
        if (Mathf.Abs(InputX) < 0.1f && JumpTimer < -0.3f)
            PlayClip(MoverIdleClip);
        if (Visual != null)
        {
            Transform visual = Visual.transform;
            if (Interpolate)
            {
                float step = Time.fixedDeltaTime;
                float t = step > 0 ? (Time.time - Time.fixedTime) / step : 1;
                visual.position = Vector3.Lerp(PreviousPosition, transform.position, t) + VisualOffset;
            }
            Vector3 scale = visual.localScale;
            scale.x = Mathf.Lerp(scale.x, Facing, Time.deltaTime * 12.0f);
            visual.localScale = scale;
        }
        InputX = 0;
        if (!ControlEnabled)
            return;
        if (Input.GetKeyDown((KeyCode)SpaceKey) || Input.GetKeyDown((KeyCode)UpArrowKey))
            Jump();
        if (Input.GetKey((KeyCode)LeftArrowKey))
            MoveLeft();
        if (Input.GetKey((KeyCode)RightArrowKey))
            MoveRight();
    }

    void FixedUpdate()
    {
        float dt = Time.fixedDeltaTime;
        PreviousPosition = transform.position;
        JumpTimer -= dt;
        Vector3 along = Grounded ? Vector3.Cross(GroundNormal, Vector3.forward) : Vector3.right;
        CurrentX = SmoothInput ? Mathf.Lerp(CurrentX, InputX, dt * 5.0f) : InputX;
        if (Grounded)
            Velocity.y = Mathf.Max(Velocity.y, 0);
        Velocity += Vector3.down * Gravity * dt;
        if (JumpTimer > 0)
        {
            if (Grounded)
            {
                JumpTimer = 0;
                Velocity.y = JumpSpeed;
                JumpStepsLeft = JumpWindow;
                DoubleJumpArmed = false;
            }
            else if (JumpStepsLeft > 0 && !DoubleJumpArmed)
            {
                DoubleJumpArmed = true;
            }
        }
        Grounded = false;
        if (Controller != null)
            Controller.Move((Velocity + along * CurrentX) * dt);
        if (Grounded)
        {
            JumpStepsLeft = 0;
            DoubleJumped = false;
        }
        else if (JumpStepsLeft > 0)
        {
            JumpStepsLeft--;
            if (!DoubleJumped && AllowDoubleJump && DoubleJumpArmed)
            {
                DoubleJumped = true;
                PlayClip(MoverDoubleJumpClip);
                Velocity.y = DoubleJumpSpeed;
                DoubleJumpArmed = false;
            }
        }
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (Controller == null)
            return;
        float half = Controller.height / 2 - Controller.radius;
        float y = transform.position.y;
        if (hit.point.y > y + half && hit.normal.y < -0.01f)
        {
            JumpStepsLeft = 0;
            Velocity.y = Mathf.Min(Velocity.y, 0);
        }
        if (hit.point.y < y - half && hit.normal.y > 0.01f)
        {
            GroundNormal = hit.normal;
            Grounded = true;
        }
    }
}
