using QuarnEngine;

// A text that bursts particles, then grows, turns and fades out in a little
// over one second, whatever the frame rate. Scene data gives it a label child
// (a text label with a renderer) and the emitter children its kind names.
public abstract class TextPopup : MonoBehaviour
{
    public const string LabelChildName = Literals.LabelChildName;
    public const string EffectEmitterChildName = Literals.EffectEmitterChildName;
    public const string EffectSecondEmitterChildName = Literals.EffectSecondEmitterChildName;
    public const string MainColorProperty = Literals.MainColorProperty;

    public TextLabel label;
    public ParticleEmitter emitter;
    public GameObject labelObject;
    // Seconds left; 1 at Show.
    public float life = 1.0f;
    // Degrees per second about z, drawn at Show.
    public float spin;
    // The label material's colour; its alpha carries the fade.
    public Color color;

    LabelTint m_Tint;

    // The child whose emitter bursts on Show.
    protected abstract string BurstEmitterChildName { get; }

    void Awake()
    {
        SetUp();
    }

    // A popup that starts inactive has not woken when it is first shown.
    void SetUp()
    {
        if (labelObject != null)
            return;
        Transform child = transform.Find(LabelChildName);
        labelObject = child != null ? child.gameObject : null;
        if (labelObject == null)
        {
            Debug.LogError(GetType().Name + ": no child " + LabelChildName);
            return;
        }
        label = labelObject.GetComponent<TextLabel>();
        color = LabelTint.Read(LabelRenderer(), MainColorProperty);
        Transform burst = transform.Find(BurstEmitterChildName);
        emitter = burst != null ? burst.GetComponent<ParticleEmitter>() : null;
    }

    Renderer LabelRenderer()
    {
        return labelObject != null ? labelObject.GetComponent<Renderer>() : null;
    }

    public void Show(string text)
    {
        SetUp();
        if (label != null)
            label.SetText(text);
        gameObject.SetActiveWithChildren(true);
        if (labelObject != null)
            labelObject.active = true;
        if (emitter != null)
            emitter.Emit();
        life = 1.0f;
        transform.localScale = Vector3.one;
        transform.localRotation = Quaternion.identity;
        spin = Random.Range(-25, 25);
        color.a = 1.0f;
        WriteColor();
    }

    public void Hide()
    {
        gameObject.SetActiveWithChildren(false);
    }

    public bool IsActive()
    {
        return gameObject.active;
    }

    void Update()
    {
        // Checked before the step, so the popup shows for a little over one
        // second at any frame rate.
        if (life < 0.0f)
            Hide();
        float dt = Time.deltaTime;
        life -= dt;
        color.a = life;
        WriteColor();
        transform.localScale += new Vector3(0.5f, 0.5f, 0.5f) * dt;
        transform.localRotation = transform.localRotation * Quaternion.AngleAxis(spin * dt, Vector3.forward);
    }

    void WriteColor()
    {
        m_Tint.Write(LabelRenderer(), MainColorProperty, color);
    }
}

// Shows the title of a scored combination; the second emitter bursts.
public class ComboTitlePopup : TextPopup
{
    protected override string BurstEmitterChildName { get { return EffectSecondEmitterChildName; } }
}

// Shows the game session's messages.
public class MessagePopup : TextPopup
{
    protected override string BurstEmitterChildName { get { return EffectEmitterChildName; } }
}
