using System.Reflection;
using QuarnEngine;

public enum ButtonMode
{
    // A press inside arms it; the release inside flips State and fires.
    Toggle = 0,
    // Fires on every event while pressed inside, and once more when let go or left.
    Hold = 1,
    // State is on while a press that began inside stays inside; the release inside fires.
    Click = 2,
}

public delegate void ButtonCallback();
public delegate void BoolSetter(bool value);

// The screen rectangle of a touch-sensitive object: the camera that shows it,
// its handler priority and its hit test, shared by buttons and areas.
public struct InputRegion
{
    const string kNoCameraWarning = "No camera shows the input object ";

    public Camera ViewCamera;
    public int CachedPoll;
    public Rect ScreenRect;

    // The camera of the nearest sprite camera above the object, else the
    // main camera; without either, a warning and no camera.
    public void FindCamera(GameObject go)
    {
        ViewCamera = null;
        SpriteCamera spriteCamera = ToolkitUtils.FindInAncestors<SpriteCamera>(go);
        if (spriteCamera != null)
            ViewCamera = spriteCamera.camera as Camera;
        if (ViewCamera == null)
            ViewCamera = Camera.main;
        if (ViewCamera == null)
            Debug.LogWarning(kNoCameraWarning + go.name);
        CachedPoll = 0;
    }

    // Depth in the camera's space, so that what is nearer the camera is
    // offered events first; the world z without a camera.
    public float Priority(Transform transform)
    {
        Vector3 position = transform.position;
        if (ViewCamera == null)
            return position.z;
        return ViewCamera.transform.InverseTransformPoint(position).z;
    }

    // Whether position (screen pixels) lies in the screen box of the local
    // rectangle from offset to offset + size; the box is projected at most
    // once per poll. Nothing is hit without a camera.
    public bool HitTest(Transform transform, Vector2 offset, Vector2 size, Vector2 position)
    {
        if (ViewCamera == null)
            return false;
        int poll = InputController.Instance.PollCount;
        if (CachedPoll != poll)
        {
            Vector3 a = ScreenPoint(transform, offset.x, offset.y);
            Vector3 b = ScreenPoint(transform, offset.x + size.x, offset.y);
            Vector3 c = ScreenPoint(transform, offset.x, offset.y + size.y);
            Vector3 d = ScreenPoint(transform, offset.x + size.x, offset.y + size.y);
            float minX = Mathf.Min(Mathf.Min(a.x, b.x), Mathf.Min(c.x, d.x));
            float minY = Mathf.Min(Mathf.Min(a.y, b.y), Mathf.Min(c.y, d.y));
            float maxX = Mathf.Max(Mathf.Max(a.x, b.x), Mathf.Max(c.x, d.x));
            float maxY = Mathf.Max(Mathf.Max(a.y, b.y), Mathf.Max(c.y, d.y));
            ScreenRect = new Rect(minX, minY, maxX - minX, maxY - minY);
            CachedPoll = poll;
        }
        return ScreenRect.Contains(position);
    }

    Vector3 ScreenPoint(Transform transform, float x, float y)
    {
        return ViewCamera.WorldToScreenPoint(transform.TransformPoint(new Vector3(x, y, 0)));
    }

    public static void DrawOutline(Transform transform, Vector2 offset, Vector2 size)
    {
        Vector3 c0 = transform.TransformPoint(new Vector3(offset.x, offset.y, 0));
        Vector3 c1 = transform.TransformPoint(new Vector3(offset.x + size.x, offset.y, 0));
        Vector3 c2 = transform.TransformPoint(new Vector3(offset.x, offset.y + size.y, 0));
        Vector3 c3 = transform.TransformPoint(new Vector3(offset.x + size.x, offset.y + size.y, 0));
        Gizmos.color = Color.yellow;
        Gizmos.DrawLine(c0, c1);
        Gizmos.DrawLine(c1, c3);
        Gizmos.DrawLine(c3, c2);
        Gizmos.DrawLine(c2, c0);
    }
}

// A touch-sensitive rectangle that toggles, clicks or holds, shows its state
// through the sprite animator beside it and, when it fires, calls the target
// that TargetSpec names: "Type.member" (static) or "Object.Component.member".
// The member is a bool property (it receives State), a method without
// parameters, or a method taking one bool (it receives State as it fires).
public class InputButton : MonoBehaviour
{
    public const string ButtonOnClip = Literals.ButtonOnClip;
    public const string ButtonOffClip = Literals.ButtonOffClip;

    const string kBadModeWarning = "Unknown input button mode: ";
    const string kBadSpecWarning = "The input button target of '";
    const string kBadSpecWarningEnd = "' is neither Type.member nor Object.Component.member.";
    const string kNothingBoundWarning = "An input button target must be a bool property with a setter or a method taking nothing or one bool: ";

    public string TargetSpec = "";
    public ButtonMode Mode = ButtonMode.Toggle;
    // Local units: the rectangle runs from Offset to Offset + Size.
    public Vector2 Size = new Vector2(100, 40);
    public Vector2 Offset = Vector2.zero;

    static InputButton s_LastFired;

    InputRegion m_Region;
    SpriteAnimator m_Sprite;
    BoolSetter m_StateSetter;
    ButtonCallback m_ClickCallback;
    bool m_State;
    bool m_Pressed;
    object m_UserData;

    // The button that fired most recently, set before its targets run.
    public static InputButton LastFired
    {
        get { return s_LastFired; }
    }

    public Camera ViewCamera
    {
        get { return m_Region.ViewCamera; }
    }

    public Rect ScreenRect
    {
        get { return m_Region.ScreenRect; }
    }

    public SpriteAnimator Sprite
    {
        get { return m_Sprite; }
    }

    public BoolSetter StateSetter
    {
        get { return m_StateSetter; }
    }

    public ButtonCallback ClickCallback
    {
        get { return m_ClickCallback; }
    }

    public bool Pressed
    {
        get { return m_Pressed; }
    }

    // What the button stands for, for a callback shared by many buttons.
    public object UserData
    {
        get { return m_UserData; }
        set { m_UserData = value; }
    }

    void OnEnable()
    {
        m_Sprite = GetComponent<SpriteAnimator>();
        m_Region.FindCamera(gameObject);
        InputController.Instance.AddHandler(OnInput, m_Region.Priority(transform));
    }

    void OnDisable()
    {
        InputController.Instance.RemoveHandler(OnInput);
        CancelPress();
    }

    void Start()
    {
        Bind();
        UpdateVisual();
    }

    // A press in progress is forgotten.
    public void CancelPress()
    {
        m_Pressed = false;
    }

    public bool GetState()
    {
        return m_State;
    }

    // Shows the new state; never fires.
    public void SetState(bool state)
    {
        if (state == m_State)
            return;
        m_State = state;
        UpdateVisual();
    }

    public void SetCallback(ButtonCallback callback)
    {
        m_ClickCallback = callback;
    }

    public bool HitTest(Vector2 position)
    {
        return m_Region.HitTest(transform, Offset, Size, position);
    }

    public bool OnInput(InputEvent kind, Vector2 position)
    {
        // Touches reach the button through the groups above it: while one
        // of them is leaving or gone, a touch on the button acts on nothing
        // and a press already on it is let go.
        if ((m_Pressed || (m_State && Mode != ButtonMode.Toggle) || HitTest(position)) && !TouchGroup.Admits(transform))
        {
            LetGo();
            return false;
        }
        switch (Mode)
        {
            case ButtonMode.Toggle: return OnToggle(kind, position);
            case ButtonMode.Hold: return OnHold(kind, position);
            case ButtonMode.Click: return OnClick(kind, position);
            default:
                Debug.LogWarning(kBadModeWarning + (int)Mode);
                return false;
        }
    }

    // A click's press ends without firing; a hold's target hears it let go,
    // as when the finger leaves it; a toggle keeps its state.
    void LetGo()
    {
        m_Pressed = false;
        if (Mode == ButtonMode.Toggle || !m_State)
            return;
        m_State = false;
        UpdateVisual();
        if (Mode == ButtonMode.Hold)
            Fire();
    }

    bool OnToggle(InputEvent kind, Vector2 position)
    {
        if (!HitTest(position))
        {
            m_Pressed = false;
            return false;
        }
        if (kind == InputEvent.Down)
        {
            m_Pressed = true;
            return true;
        }
        if (kind == InputEvent.Up && m_Pressed)
        {
            m_Pressed = false;
            m_State = !m_State;
            Fire();
            UpdateVisual();
            return true;
        }
        return false;
    }

    bool OnClick(InputEvent kind, Vector2 position)
    {
        bool consume = false;
        bool cancel = false;
        bool next = false;
        if (m_State)
        {
            bool inside = HitTest(position);
            if (kind == InputEvent.Held && inside)
            {
                next = true;
                consume = true;
            }
            else if ((kind == InputEvent.Held || kind == InputEvent.Up) && !inside)
            {
                cancel = true;
            }
        }
        else if (kind == InputEvent.Down && HitTest(position))
        {
            next = true;
            consume = true;
        }
        if (next != m_State)
        {
            // Let go inside (or a Down whose release was never seen): the
            // target hears the pressed state once more.
            if (m_State && !cancel)
                Fire();
            m_State = next;
            UpdateVisual();
        }
        return consume;
    }

    bool OnHold(InputEvent kind, Vector2 position)
    {
        bool next = (kind == InputEvent.Down || kind == InputEvent.Held) && HitTest(position);
        if (next != m_State)
        {
            m_State = next;
            UpdateVisual();
            Fire();
        }
        else if (m_State)
        {
            Fire();
        }
        return next;
    }

    public void Fire()
    {
        s_LastFired = this;
        if (m_ClickCallback != null)
            m_ClickCallback();
        if (m_StateSetter != null)
            m_StateSetter(m_State);
    }

    public void UpdateVisual()
    {
        if (m_Sprite != null)
            m_Sprite.Play(m_State ? ButtonOnClip : ButtonOffClip);
    }

    // Binds TargetSpec once; every problem is one warning and leaves the
    // button working without that target.
    public void Bind()
    {
        if (string.IsNullOrEmpty(TargetSpec))
            return;
        string[] pieces = MemberBinding.SplitPath(TargetSpec);
        if (pieces.Length == 2)
        {
            MemberInfo[] members = MemberBinding.FindStaticMembers(pieces[0], pieces[1], TargetSpec);
            if (members != null)
                BindMembers(members, null, pieces[1]);
        }
        else if (pieces.Length == 3)
        {
            Component target;
            MemberInfo[] members = MemberBinding.FindComponentMembers(pieces[0], pieces[1], pieces[2], TargetSpec, out target);
            if (members != null)
                BindMembers(members, target, pieces[2]);
        }
        else
        {
            Debug.LogWarning(kBadSpecWarning + gameObject.name + kBadSpecWarningEnd);
        }
    }

    void BindMembers(MemberInfo[] members, object target, string memberName)
    {
        bool settingMethod = false;
        for (int i = 0; i < members.Length; i++)
        {
            PropertyInfo property = members[i] as PropertyInfo;
            if (property != null)
            {
                MethodInfo setter = property.GetSetMethod();
                if (setter == null)
                    continue;
                ParameterInfo[] parameters = setter.GetParameters();
                if (parameters.Length != 1 || parameters[0].ParameterType != typeof(bool))
                    continue;
                m_StateSetter = (BoolSetter)MemberBinding.MakeDelegate(typeof(BoolSetter), target, setter);
                MethodInfo getter = property.GetGetMethod();
                if (getter != null && getter.ReturnType == typeof(bool) && getter.GetParameters().Length == 0)
                    m_State = (bool)getter.Invoke(target, null);
                continue;
            }
            MethodInfo method = members[i] as MethodInfo;
            if (method == null || method.ReturnType != typeof(void))
                continue;
            ParameterInfo[] arguments = method.GetParameters();
            if (arguments.Length == 0)
                m_ClickCallback = (ButtonCallback)MemberBinding.MakeDelegate(typeof(ButtonCallback), target, method);
            else if (arguments.Length == 1 && arguments[0].ParameterType == typeof(bool) && m_StateSetter == null)
            {
                // A screen operation that takes the button's state: told
                // when the button fires, never at the start, since it has no
                // state of its own for the button to agree with.
                m_StateSetter = (BoolSetter)MemberBinding.MakeDelegate(typeof(BoolSetter), target, method);
                settingMethod = true;
            }
        }
        if (m_ClickCallback == null && m_StateSetter == null)
            Debug.LogWarning(kNothingBoundWarning + memberName);
        if (m_StateSetter != null && !settingMethod)
            m_StateSetter(m_State);
    }

    void OnDrawGizmos()
    {
        InputRegion.DrawOutline(transform, Offset, Size);
    }
}

// Swallows every event inside its rectangle (the unit square of its own
// transform), so that what lies behind it does not see touches meant for a
// panel in front. Fires nothing.
public class InputArea : MonoBehaviour
{
    InputRegion m_Region;

    public Camera ViewCamera
    {
        get { return m_Region.ViewCamera; }
    }

    public Rect ScreenRect
    {
        get { return m_Region.ScreenRect; }
    }

    void OnEnable()
    {
        m_Region.FindCamera(gameObject);
        InputController.Instance.AddHandler(OnInput, m_Region.Priority(transform));
    }

    void OnDisable()
    {
        InputController.Instance.RemoveHandler(OnInput);
    }

    // A panel on its way out no longer hides what is behind it.
    public bool OnInput(InputEvent kind, Vector2 position)
    {
        return m_Region.HitTest(transform, Vector2.zero, Vector2.one, position) && TouchGroup.Admits(transform);
    }

    void OnDrawGizmos()
    {
        InputRegion.DrawOutline(transform, Vector2.zero, Vector2.one);
    }
}
