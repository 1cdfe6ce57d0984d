using QuarnEngine;

// The points of a scored combination: the registered instance shows a number,
// then shrinks and fades out within one second.
public class PointsPopup : MonoBehaviour
{
    public const string PulsePositivePrefix = Literals.PulsePositivePrefix;

    // The last one to wake.
    public static PointsPopup Instance;

    public TextLabel label;
    // Seconds left.
    public float life;
    public Color color;
    public Vector3 baseScale;

    LabelTint m_Tint;

    void Awake()
    {
        baseScale = transform.localScale;
        Instance = this;
        label = GetComponent<TextLabel>();
        color = LabelTint.Read(GetComponent<Renderer>(), TextPopup.MainColorProperty);
    }

    public static void Show(int value)
    {
        if (Instance == null)
            return;
        string number = value.ToString(System.Globalization.CultureInfo.InvariantCulture);
        string text = value > 0 ? PulsePositivePrefix + number : number;
        if (Instance.label != null)
            Instance.label.SetText(text);
        Instance.Restart();
    }

    // Gone at once: the game whose points it shows has ended.
    public static void Hide()
    {
        PointsPopup popup = Instance;
        if (popup == null)
            return;
        popup.life = 0.0f;
        popup.color.a = 0.0f;
        popup.WriteColor();
        popup.enabled = false;
    }

    public void Restart()
    {
        transform.localScale = baseScale;
        life = 1.0f;
        color.a = 1.0f;
        WriteColor();
        enabled = true;
    }

    void Update()
    {
        if (life <= 0.0f)
            enabled = false;
        float dt = Time.deltaTime;
        life -= dt;
        color.a = life;
        WriteColor();
        // Not clamped: below a base scale of 2 the pulse passes through zero.
        transform.localScale -= new Vector3(2.0f, 2.0f, 2.0f) * dt;
    }

    void WriteColor()
    {
        m_Tint.Write(GetComponent<Renderer>(), TextPopup.MainColorProperty, color);
    }
}
