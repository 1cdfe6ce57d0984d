using QuarnEngine;

// Swings its game object's light between two colours, one full swing per
// period (seconds).
public class LightPulse : MonoBehaviour
{
    public Color from = new Color(1.0f, 0.75f, 0.4f, 1.0f);
    public Color to = new Color(0.35f, 0.55f, 1.0f, 1.0f);
    public float period = 3.0f;

    void Update()
    {
        Light lamp = light;
        if (lamp == null || period <= 0.0f)
            return;
        float t = 0.5f + 0.5f * Mathf.Sin(Time.time * 6.2831853f / period);
        lamp.color = new Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                               from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t);
    }
}
