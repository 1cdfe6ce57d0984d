using QuarnEngine;

// What the GUI pixel test's colour level draws every repaint: a white square
// tinted by GUI.color through DrawTexture, opaque grey and half-transparent
// white, and the same grey through a style's background, so that the managed
// and the native ways of turning GUI.color into bytes can be compared.
public class ColorPanel : MonoBehaviour
{
    public Texture2D white;

    GUIStyle m_White;

    void OnGUI()
    {
        if (m_White == null)
        {
            m_White = new GUIStyle();
            m_White.normal.background = white;
        }
        GUI.color = new Color(0.5f, 0.5f, 0.5f, 1.0f);
        GUI.DrawTexture(new Rect(20, 20, 100, 100), white, ImageScaleMode.Stretch, false);
        GUI.Box(new Rect(200, 140, 100, 100), "", m_White);
        GUI.color = new Color(1.0f, 1.0f, 1.0f, 0.5f);
        GUI.DrawTexture(new Rect(20, 140, 100, 100), white);
        GUI.color = Color.white;
    }
}
