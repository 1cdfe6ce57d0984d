using System;
using System.Reflection;
using QuarnEngine;

// A quad showing one of two sprites (state off, state on) that reacts to the
// input controller's events as a toggle, hold or push button and, when it
// fires, calls the targets its path names or the action given by code. The
// hit area is projected to the screen with the camera that shows the button.
public class SpriteButton : MonoBehaviour
{
    public delegate void BoolSetter(bool value);
    public delegate void ButtonAction();

    public enum ButtonMode
    {
        // Flips on a release inside after a press inside.
        Toggle = 0,
        // On while the touch stays inside, firing on every event it gets.
        Hold = 1,
        // On while pressed; fires when let go, unless dragged out first.
        Push = 2,
    }

    const string kNoSetWarning = "SpriteButton has no sprite set.";
    const string kNoSpriteWarning = "No button sprite ";
    const string kNoOffSpriteWarning = "Off sprite not in the sprite set: ";
    const string kNoOnSpriteWarning = "On sprite not in the sprite set: ";
    const string kBadPathWarning = "Bad target path on '";
    const string kBadPathWarningEnd = "': not two or three.";
    const string kNoCameraWarning = "No camera shows the sprite button ";
    const string kBadModeWarning = "Unknown sprite button mode: ";
    const string kNothingBoundWarning = "A sprite button target must be a bool property or a method without parameters: ";

    [SerializeField] SpriteSet m_SpriteSet;
    public string offSprite;
    public string onSprite;
    // "Object.Component.member" or "Type.member".
    public string targetPath = "";
    public ButtonMode mode = ButtonMode.Toggle;
    [SerializeField] bool m_UseScale;
    [SerializeField] float m_Scale = 1;
    [SerializeField] bool m_UseCustomHitArea;
    // Local pixels.
    [SerializeField] Rect m_CustomHitArea;
    [SerializeField] bool m_State;
    // Kept for the data's sake; nothing reads it.
    public QuarnEngine.Object userData;

    static SpriteButton s_LastFired;

    Camera m_HitCamera;
    BoolSetter m_StateTarget;
    ButtonAction m_Action;
    bool m_Pressed;
    Vector2 m_HitOffset = Vector2.zero;
    Vector2 m_HitSize = Vector2.one;
    Rect m_ScreenRect;
    int m_RectPoll = -1;
    Mesh m_Mesh;
    // The mesh this component made (a copy's is its original's, or none).
    Mesh m_MadeMesh;
    Vector3[] m_Vertices = new Vector3[4];
    Vector2[] m_UVs = new Vector2[4];

    // The button that fired most recently.
    public static SpriteButton lastFired
    {
        get { return s_LastFired; }
    }

    public SpriteSet spriteSet
    {
        get { return m_SpriteSet; }
        set
        {
            if (value == null || value == m_SpriteSet)
                return;
            m_SpriteSet = value;
            Renderer target = renderer as Renderer;
            if (target != null)
                target.sharedMaterial = value.GetMaterial();
            if (value.sprites.Count > 0)
            {
                if (string.IsNullOrEmpty(offSprite))
                    offSprite = value.sprites[0].name;
                if (string.IsNullOrEmpty(onSprite))
                    onSprite = value.sprites[0].name;
            }
            Rebuild();
        }
    }

    public bool useScale
    {
        get { return m_UseScale; }
        set { if (value != m_UseScale) { m_UseScale = value; Rebuild(); } }
    }

    public float scale
    {
        get { return m_Scale; }
        set { if (Mathf.Abs(value - m_Scale) > 0.0001f) { m_Scale = value; Rebuild(); } }
    }

    public bool useCustomHitArea
    {
        get { return m_UseCustomHitArea; }
        set { if (value != m_UseCustomHitArea) { m_UseCustomHitArea = value; Rebuild(); } }
    }

    public Rect customHitArea
    {
        get { return m_CustomHitArea; }
        set
        {
            Rect c = m_CustomHitArea;
            if (Mathf.Abs(value.x - c.x) > 0.0001f || Mathf.Abs(value.y - c.y) > 0.0001f
                || Mathf.Abs(value.width - c.width) > 0.0001f || Mathf.Abs(value.height - c.height) > 0.0001f)
            {
                m_CustomHitArea = value;
                Rebuild();
            }
        }
    }

    // Setting it never fires.
    public bool state
    {
        get { return m_State; }
        set { if (value != m_State) { m_State = value; UpdateSprite(); } }
    }

    public Mesh mesh
    {
        get { return m_Mesh; }
    }

    public Camera hitCamera
    {
        get { return m_HitCamera; }
    }

    public void SetAction(ButtonAction action)
    {
        m_Action = action;
    }

    void OnEnable()
    {
        InputController.Instance.AddHandler(HandleInput, transform.position.z);
    }

    void OnDisable()
    {
        InputController.Instance.RemoveHandler(HandleInput);
    }

    // The input was reset (a screen changed, say): a press in progress is forgotten.
    public void OnInputReset()
    {
        m_Pressed = false;
    }

    void Start()
    {
        Bind();
    }

    public void Bind()
    {
        if (m_SpriteSet != null)
        {
            if (m_SpriteSet.FindSprite(offSprite) == null)
                Debug.LogWarning(kNoOffSpriteWarning + gameObject.name);
            if (m_SpriteSet.FindSprite(onSprite) == null)
                Debug.LogWarning(kNoOnSpriteWarning + gameObject.name);
        }
        if (!string.IsNullOrEmpty(targetPath))
        {
            string[] parts = MemberBinding.SplitPath(targetPath);
            if (parts.Length == 3)
                BindComponentTarget(parts[0], parts[1], parts[2]);
            else if (parts.Length == 2)
                BindStaticTarget(parts[0], parts[1]);
            else
                Debug.LogWarning(kBadPathWarning + gameObject.name + kBadPathWarningEnd);
        }
        Rebuild();
        m_HitCamera = ToolkitUtils.FindCameraInParents(transform, null);
        if (m_HitCamera == null)
        {
            SpriteCamera spriteCamera = ToolkitUtils.FindObject<SpriteCamera>();
            if (spriteCamera != null)
                m_HitCamera = spriteCamera.camera as Camera;
        }
        if (m_HitCamera == null)
            m_HitCamera = Camera.main;
        if (m_HitCamera == null)
            Debug.LogWarning(kNoCameraWarning + gameObject.name);
    }

    public void BindStaticTarget(string typeName, string memberName)
    {
        MemberInfo[] members = MemberBinding.FindStaticMembers(typeName, memberName, targetPath);
        if (members != null)
            BindMembers(members, null, memberName);
    }

    public void BindComponentTarget(string objectName, string componentName, string memberName)
    {
        Component target;
        MemberInfo[] members = MemberBinding.FindComponentMembers(objectName, componentName, memberName, targetPath, out target);
        if (members != null)
            BindMembers(members, target, memberName);
    }

    // A bool property receives the state; a method without parameters is the action.
    void BindMembers(MemberInfo[] members, object target, string memberName)
    {
        for (int i = 0; i < members.Length; i++)
        {
            PropertyInfo property = members[i] as PropertyInfo;
            if (property != null)
            {
                MethodInfo setter = property.GetSetMethod();
                ParameterInfo[] parameters = setter != null ? setter.GetParameters() : null;
                if (parameters == null || parameters.Length != 1 || parameters[0].ParameterType != typeof(bool))
                    continue;
                m_StateTarget = (BoolSetter)MemberBinding.MakeDelegate(typeof(BoolSetter), target, setter);
                MethodInfo getter = property.GetGetMethod();
                if (getter != null && getter.ReturnType == typeof(bool) && getter.GetParameters().Length == 0)
                    state = (bool)getter.Invoke(target, null);
                continue;
            }
            MethodInfo method = members[i] as MethodInfo;
            if (method != null && method.ReturnType == typeof(void) && method.GetParameters().Length == 0)
                m_Action = (ButtonAction)MemberBinding.MakeDelegate(typeof(ButtonAction), target, method);
        }
        if (m_Action == null && m_StateTarget == null)
            Debug.LogWarning(kNothingBoundWarning + memberName);
        if (m_StateTarget != null)
            m_StateTarget(m_State);
    }

    public bool ReleaseSharedMesh()
    {
        return SpriteRendering.ReleaseSharedMesh(this, ref m_Mesh, m_MadeMesh);
    }

    public void Rebuild()
    {
        ReleaseSharedMesh();
        if (m_Mesh == null)
        {
            m_Mesh = m_MadeMesh = new Mesh();
            m_Vertices[0] = new Vector3(0, 0, 0);
            m_Vertices[1] = new Vector3(0, 64, 0);
            m_Vertices[2] = new Vector3(64, 64, 0);
            m_Vertices[3] = new Vector3(64, 0, 0);
            m_UVs[0] = new Vector2(0, 0);
            m_UVs[1] = new Vector2(0, 1);
            m_UVs[2] = new Vector2(1, 1);
            m_UVs[3] = new Vector2(1, 0);
            m_Mesh.vertices = m_Vertices;
            m_Mesh.uv = m_UVs;
            m_Mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
        }
        if (m_SpriteSet != null && !string.IsNullOrEmpty(offSprite))
            UpdateSprite();
        SpriteRendering.ShowMesh(this, m_Mesh);
    }

    public void UpdateSprite()
    {
        ShowSprite(m_State ? onSprite : offSprite);
    }

    public void ShowSprite(string spriteName)
    {
        if (m_SpriteSet == null)
        {
            Debug.LogWarning(kNoSetWarning);
            return;
        }
        SpriteSet.Sprite sprite = m_SpriteSet.FindSprite(spriteName);
        if (sprite == null)
        {
            Debug.LogWarning(kNoSpriteWarning + spriteName);
            return;
        }
        float factor = m_UseScale ? m_Scale : 1.0f;
        float x0 = sprite.offset.x * factor;
        float x1 = (sprite.offset.x + sprite.size.x) * factor;
        float y0 = sprite.offset.y * factor;
        float y1 = (sprite.offset.y + sprite.size.y) * factor;
        m_Vertices[0] = new Vector3(x0, y0, 0);
        m_Vertices[1] = new Vector3(x0, y1, 0);
        m_Vertices[2] = new Vector3(x1, y1, 0);
        m_Vertices[3] = new Vector3(x1, y0, 0);
        Rect uv = sprite.uvRect;
        m_UVs[0] = new Vector2(uv.x, uv.y);
        m_UVs[1] = new Vector2(uv.x, uv.y + uv.height);
        m_UVs[2] = new Vector2(uv.x + uv.width, uv.y + uv.height);
        m_UVs[3] = new Vector2(uv.x + uv.width, uv.y);
        if (m_Mesh != null)
        {
            m_Mesh.vertices = m_Vertices;
            m_Mesh.uv = m_UVs;
            m_Mesh.RecalculateBounds();
        }
        if (m_UseCustomHitArea)
        {
            m_HitOffset = new Vector2(m_CustomHitArea.x, m_CustomHitArea.y) * factor;
            m_HitSize = new Vector2(m_CustomHitArea.width, m_CustomHitArea.height) * factor;
        }
        else
        {
            m_HitOffset = sprite.offset * factor;
            m_HitSize = sprite.size * factor;
        }
    }

    // Without a hit camera nothing is inside: such a button never fires.
    public bool HitTest(Vector2 screenPosition)
    {
        if (m_HitCamera == null)
            return false;
        int poll = InputController.Instance.PollCount;
        if (poll != m_RectPoll)
        {
            Vector2 a = ScreenPoint(m_HitOffset);
            Vector2 b = ScreenPoint(m_HitOffset + new Vector2(m_HitSize.x, 0));
            Vector2 c = ScreenPoint(m_HitOffset + new Vector2(0, m_HitSize.y));
            Vector2 d = ScreenPoint(m_HitOffset + m_HitSize);
            float minX = Mathf.Min(Mathf.Min(a.x, b.x), Mathf.Min(c.x, d.x));
            float minY = Mathf.Min(Mathf.Min(a.y, b.y), Mathf.Min(c.y, d.y));
            float maxX = Mathf.Max(Mathf.Max(a.x, b.x), Mathf.Max(c.x, d.x));
            float maxY = Mathf.Max(Mathf.Max(a.y, b.y), Mathf.Max(c.y, d.y));
            m_ScreenRect = new Rect(minX, minY, maxX - minX, maxY - minY);
            m_RectPoll = poll;
        }
        return m_ScreenRect.Contains(screenPosition);
    }

    Vector2 ScreenPoint(Vector2 local)
    {
        Vector3 screen = m_HitCamera.WorldToScreenPoint(transform.TransformPoint(new Vector3(local.x, local.y, 0)));
        return new Vector2(screen.x, screen.y);
    }

    public bool HandleInput(InputEvent kind, Vector2 screenPosition)
    {
        switch (mode)
        {
            case ButtonMode.Toggle: return HandleToggle(kind, screenPosition);
            case ButtonMode.Hold: return HandleHold(kind, screenPosition);
            case ButtonMode.Push: return HandlePush(kind, screenPosition);
            default:
                Debug.LogWarning(kBadModeWarning + (int)mode);
                return false;
        }
    }

    bool HandleToggle(InputEvent kind, Vector2 position)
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
            UpdateSprite();
            return true;
        }
        return false;
    }

    bool HandleHold(InputEvent kind, Vector2 position)
    {
        bool on = (kind == InputEvent.Down || kind == InputEvent.Held) && HitTest(position);
        if (on != m_State)
        {
            m_State = on;
            UpdateSprite();
            Fire();
        }
        else if (m_State)
        {
            Fire();
        }
        return on;
    }

    bool HandlePush(InputEvent kind, Vector2 position)
    {
        bool on = m_State;
        bool cancelled = false;
        bool consumed = false;
        if (m_State)
        {
            if (kind == InputEvent.Held)
            {
                if (HitTest(position))
                {
                    consumed = true;
                }
                else
                {
                    on = false;
                    cancelled = true;
                }
            }
            else
            {
                on = false;
            }
        }
        else if (kind == InputEvent.Down && HitTest(position))
        {
            on = true;
            consumed = true;
        }
        if (on != m_State)
        {
            // Let go without being dragged out: fire while the state still reads on.
            if (m_State && !cancelled)
                Fire();
            m_State = on;
            UpdateSprite();
        }
        return consumed;
    }

    public void Fire()
    {
        s_LastFired = this;
        if (m_Action != null)
            m_Action();
        if (m_StateTarget != null)
            m_StateTarget(m_State);
    }

    void OnDrawGizmos()
    {
        Vector2 offset = Vector2.zero;
        Vector2 size = Vector2.zero;
        SpriteSet.Sprite sprite = m_SpriteSet != null ? m_SpriteSet.FindSprite(offSprite) : null;
        if (m_UseCustomHitArea)
        {
            offset = new Vector2(m_CustomHitArea.x, m_CustomHitArea.y);
            size = new Vector2(m_CustomHitArea.width, m_CustomHitArea.height);
        }
        else if (sprite != null)
        {
            offset = sprite.offset;
            size = sprite.size;
        }
        if (m_UseScale)
        {
            offset *= m_Scale;
            size *= m_Scale;
        }
        Vector3 c0 = transform.TransformPoint(new Vector3(offset.x, offset.y, 0));
        Vector3 c1 = transform.TransformPoint(new Vector3(offset.x + size.x, offset.y, 0));
        Vector3 c2 = transform.TransformPoint(new Vector3(offset.x, offset.y + size.y, 0));
        Vector3 c3 = transform.TransformPoint(new Vector3(offset.x + size.x, offset.y + size.y, 0));
        Gizmos.color = Color.yellow;
        Gizmos.DrawLine(c0, c1);
        Gizmos.DrawLine(c0, c2);
        Gizmos.DrawLine(c2, c3);
        Gizmos.DrawLine(c3, c1);
    }
}
