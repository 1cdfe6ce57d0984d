using QuarnEngine;

// What the GUI pixel test's window level draws every repaint, with styles of
// its own (a nine-sliced card, no text) so that the hand-written drawing
// knows every quad: a window holding a scroll view whose buttons run past
// its edges, and a group whose images run past its edges.
public class ClippedPanel : MonoBehaviour
{
    public Texture2D card;
    public Texture2D button;
    public Rect windowRect = new Rect(20, 40, 208, 160);

    GUIStyle m_WindowStyle;
    GUIStyle m_ButtonStyle;

    static GUIStyle Sliced(Texture2D background, int border)
    {
        GUIStyle style = new GUIStyle();
        style.normal.background = background;
        style.border.left = border;
        style.border.right = border;
        style.border.top = border;
        style.border.bottom = border;
        return style;
    }

    void OnGUI()
    {
        if (m_WindowStyle == null)
        {
            m_WindowStyle = Sliced(card, 8);
            m_ButtonStyle = Sliced(button, 4);
        }
        windowRect = GUI.Window(7, windowRect, DrawWindow, "", m_WindowStyle);
        GUI.BeginGroup(new Rect(200, 300, 80, 60));
        GUI.DrawTexture(new Rect(-16, -8, 64, 32), card);
        GUI.DrawTexture(new Rect(40, 40, 64, 32), card);
        GUI.EndGroup();
    }

    void DrawWindow(int id)
    {
        // A view as large as its content, which starts at (10, 5): no bars,
        // and no background.
        GUI.BeginScrollView(new Rect(10, 30, 150, 100), Vector2.zero, new Rect(10, 5, 150, 100), false, false, GUIStyle.blank, GUIStyle.blank,
                            GUIStyle.blank);
        GUI.Button(new Rect(0, 0, 128, 40), "", m_ButtonStyle);
        GUI.Button(new Rect(100, 50, 88, 56), "", m_ButtonStyle);
        GUI.Button(new Rect(-20, 70, 48, 40), "", m_ButtonStyle);
        GUI.EndScrollView();
    }
}
