using QuarnEngine;

// The menus' keyboard cursor: the arrows walk the menu nodes of the active
// panel, Return presses the button under the cursor and Escape the panel's
// back button. It glides to its node and bobs its pointer; with no node to
// stand on it rests at home.
public class MenuCursor : MonoBehaviour
{
    public const string CursorMarkerChildA = Literals.CursorMarkerChildA;
    public const string CursorMarkerChildB = Literals.CursorMarkerChildB;
    public const string NoActiveEntryWarning = "MenuCursor: no menu panel is active";

    // One menu panel: the cursor is on the first panel that is not hidden.
    [System.Serializable]
    public class Entry
    {
        public GameObject Unused;
        public Hideable Panel;
        public GameObject FirstNode;
        public GameObject BackButton;
    }

    public Entry[] Entries = new Entry[0];
    public Transform Pointer;
    public GameObject CurrentNode;
    [System.NonSerialized] public Entry CurrentEntry;
    public float BobFrequency = 4.0f;
    public float BobHeight = 40.0f;
    public Vector3 Target;
    public float FollowSpeed = 8.0f;
    [System.NonSerialized] public Vector3 HomePosition;
    [System.NonSerialized] bool m_Headed;

    void OnEnable()
    {
        Hideable.Changed += OnHideableChanged;
    }

    void OnDisable()
    {
        Hideable.Changed -= OnHideableChanged;
    }

    void Awake()
    {
        HideMarker(CursorMarkerChildA);
        HideMarker(CursorMarkerChildB);
    }

    void HideMarker(string name)
    {
        Transform marker = transform.Find(name);
        Renderer markerRenderer = marker != null ? marker.GetComponent<Renderer>() : null;
        if (markerRenderer != null)
            markerRenderer.enabled = false;
    }

    void Start()
    {
        HomePosition = transform.position;
        // Until a panel names its first node the cursor heads nowhere but
        // home, rather than for the world's origin. A panel shown before
        // this Start has already named one: keep it, at the cursor's depth.
        if (m_Headed)
            Target.z = HomePosition.z;
        else
            Target = HomePosition;
        CurrentEntry = FindActiveEntry();
    }

    // The first entry whose panel is missing or not hidden; none is warned about.
    public Entry FindActiveEntry()
    {
        if (Entries != null)
        {
            foreach (Entry entry in Entries)
            {
                if (entry != null && (entry.Panel == null || !entry.Panel.IsHidden))
                    return entry;
            }
        }
        Debug.LogWarning(NoActiveEntryWarning);
        return null;
    }

    // Looked up once: every frame moves the cursor.
    [System.NonSerialized] Transform m_Transform;

    Transform CachedTransform
    {
        get
        {
            if (ReferenceEquals(m_Transform, null))
                m_Transform = transform;
            return m_Transform;
        }
    }

    void Update()
    {
        if (KeyInput.AnyKey())
        {
            if (KeyInput.GetKeyDown(KeyCode.UpArrow))
                Move(0);
            if (KeyInput.GetKeyDown(KeyCode.DownArrow))
                Move(1);
            if (KeyInput.GetKeyDown(KeyCode.LeftArrow))
                Move(2);
            if (KeyInput.GetKeyDown(KeyCode.RightArrow))
                Move(3);
            if (KeyInput.GetKeyDown(KeyCode.Return))
                Select();
            if (KeyInput.GetKeyDown(KeyCode.Escape))
                Back();
        }
        // The node and the pointer are tested for life by their truth, a
        // step shorter than a comparison with null.
        Entry entry = CurrentEntry;
        if (entry != null && entry.FirstNode)
        {
            // The cache read in place rather than through its property: a
            // call costs more than the test.
            Transform own = m_Transform;
            if (ReferenceEquals(own, null))
                m_Transform = own = transform;
            Vector3 from = own.position;
            float dx = Target.x - from.x;
            float dy = Target.y - from.y;
            float dz = Target.z - from.z;
            // On its target the cursor stays put without the frame's step: a
            // blend over no distance moves nothing for any step that is a
            // number, and a finite speed times the frame's time is one.
            if (dx != 0.0f || dy != 0.0f || dz != 0.0f || FollowSpeed - FollowSpeed != 0.0f)
            {
                // The blend of Vector3.Lerp written out in plain floats: its
                // call, which passes and returns vectors, and a vector of the
                // result each cost more than the blend itself.
                float t = FollowSpeed * Time.deltaTime;
                if (t < 0.0f)
                    t = 0.0f;
                else if (t > 1.0f)
                    t = 1.0f;
                float x = from.x + dx * t;
                float y = from.y + dy * t;
                float z = from.z + dz * t;
                // At rest short of its node the cursor stays put: no move to tell the engine of.
                if (x != from.x || y != from.y || z != from.z)
                    own.position = new Vector3(x, y, z);
            }
            Transform pointer = Pointer;
            if (pointer)
            {
                Vector3 p = pointer.localPosition;
                p.y = Mathf.Abs(Mathf.Sin(Time.timeSinceLevelLoad * BobFrequency)) * BobHeight;
                pointer.localPosition = p;
            }
        }
        else
        {
            CachedTransform.position = HomePosition;
        }
    }

    // The alternate link is taken after the plain one, so it wins when both are active.
    public void Move(int direction)
    {
        MenuNode node = CurrentNode != null ? CurrentNode.GetComponent<MenuNode>() : null;
        if (node == null)
            return;
        GameObject link = node.GetLink(direction);
        if (link != null && link.active)
        {
            CurrentNode = link;
            HeadForCurrentNode();
        }
        link = node.GetAlternateLink(direction);
        if (link != null && link.active)
        {
            CurrentNode = link;
            HeadForCurrentNode();
        }
    }

    public void HeadForCurrentNode()
    {
        MenuNode node = CurrentNode != null ? CurrentNode.GetComponent<MenuNode>() : null;
        if (node == null)
            return;
        Vector2 c = node.Center;
        Target = new Vector3(c.x, c.y, HomePosition.z);
        m_Headed = true;
    }

    public void Select()
    {
        if (CurrentEntry == null)
            return;
        InputButton button = CurrentNode != null ? CurrentNode.GetComponent<InputButton>() : null;
        if (button == null)
            return;
        if (button.Mode == ButtonMode.Toggle)
            button.SetState(!button.GetState());
        button.Fire();
    }

    public void Back()
    {
        if (CurrentEntry == null || CurrentEntry.BackButton == null)
            return;
        InputButton button = CurrentEntry.BackButton.GetComponent<InputButton>();
        if (button != null)
            button.Fire();
    }

    // A panel finished showing or hiding: the cursor goes to the first node
    // of the panel that is active now.
    void OnHideableChanged(Hideable changed)
    {
        CurrentEntry = FindActiveEntry();
        if (CurrentEntry == null)
            return;
        CurrentNode = CurrentEntry.FirstNode;
        HeadForCurrentNode();
    }
}
