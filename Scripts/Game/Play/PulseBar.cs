using QuarnEngine;

// A bar along the bottom of the screen whose width pulses, drawn from OnGUI
// with Graphics.DrawTexture and without the GUI layout, as a fade overlay is.
public class PulseBar : MonoBehaviour
{
    public Texture2D texture;
    public Color color = new Color(1f, 0.8f, 0.25f, 0.85f);
    // Seconds of one pulse.
    public float period = 2f;
    // Height of the bar in pixels.
    public float height = 6f;

    void Awake()
    {
        useGUILayout = false;
    }

    void OnGUI()
    {
        if (Event.current.type != EventType.Repaint || texture == null)
            return;
        float phase = 0.5f + 0.5f * Mathf.Sin(Time.time * 6.2831853f / period);
        float width = Screen.width * (0.25f + 0.75f * phase);
        Rect bar = new Rect((Screen.width - width) * 0.5f, Screen.height - height - 4f, width, height);
        Graphics.DrawTexture(bar, texture, 0, 0, 0, 0, color, null);
    }
}
