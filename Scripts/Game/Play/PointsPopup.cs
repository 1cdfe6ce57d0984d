using QuarnEngine;

// The points of a scored combination: the registered instance shows a number,
// then shrinks and fades out within one second.
public class PointsPopup : MonoBehaviour
{
    public const string PulsePositivePrefix = "+";

    // The last one to wake.
    public static PointsPopup Instance;

    public TextLabel label;
    // Seconds left.
    public float life;
    public Color color;
    public Vector3 baseScale;

    void Awake()
    {
        baseScale = transform.localScale;
        Instance = this;
        label = GetComponent<TextLabel>();
        Renderer target = GetComponent<Renderer>();
        if (target != null)
            color = target.material.GetColor(TextPopup.MainColorProperty);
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
        // The label puts its font's shared material back when its text
        // changes, so the renderer's own copy is asked for at each write.
        Renderer target = GetComponent<Renderer>();
        if (target != null)
            target.material.SetColor(TextPopup.MainColorProperty, color);
    }
}
