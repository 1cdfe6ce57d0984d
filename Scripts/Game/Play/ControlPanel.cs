using QuarnEngine;

// A panel of immediate-mode controls in the top-right corner, drawn with the
// default skin: a box, a label with a tooltip, a button that shows or hides
// the target, a toggle that shows or hides the images, a toolbar that picks
// their tint, and one image drawn in each of the three scale modes. Below it
// a window, dragged by its title, holds a text field, a password field, a
// slider and a scroll view of twenty buttons wider and taller than the view.
public class ControlPanel : MonoBehaviour
{
    // What the button shows and hides.
    public GameObject target;
    public Texture2D image;
    public bool showImages = true;
    // The toolbar's selection: the images' tint.
    public int tint;
    // Presses of the button and toolbar selections so far.
    public int buttonPresses;
    public int tintChanges;
    // The window's fields and what its controls did so far.
    public string playerName = "Quarn";
    public string password = "";
    public float volume = 50;
    public Vector2 scroll;
    public int itemPresses;
    public int lastItem = -1;
    // Where the window is: the first pass places it below the panel.
    public Rect windowRect;
    bool m_WindowPlaced;

    const int kWindowID = 52;
    const int kItems = 20;
    // Below the title, which the window's style draws in its top padding.
    static readonly Rect s_FieldRect = new Rect(8, 40, 184, 22);
    static readonly Rect s_PasswordRect = new Rect(8, 66, 184, 22);
    static readonly Rect s_SliderRect = new Rect(8, 96, 184, 12);
    static readonly Rect s_VolumeRect = new Rect(8, 110, 184, 22);
    static readonly Rect s_ScrollRect = new Rect(8, 134, 184, 118);
    readonly string[] m_ItemNames = new string[kItems];

    static readonly string[] s_TintNames = { "White", "Gold", "Sky" };
    static readonly Color[] s_Tints = { new Color(1, 1, 1, 1), new Color(1, 0.8f, 0.3f, 1), new Color(0.5f, 0.75f, 1, 1) };
    readonly GUIControlContent m_Label = new GUIControlContent("Immediate-mode GUI");
    readonly ImageScaleMode[] m_Modes = { ImageScaleMode.Stretch, ImageScaleMode.CropToFill, ImageScaleMode.FitInside };

    // The panel's top-left corner in GUI pixels.
    public Vector2 Corner()
    {
        return new Vector2(Screen.width - 208, 8);
    }

    public Rect ButtonRect() { Vector2 c = Corner(); return new Rect(c.x + 8, c.y + 52, 92, 26); }
    public Rect ToolbarRect() { Vector2 c = Corner(); return new Rect(c.x + 8, c.y + 84, 184, 26); }

    // The window's controls in screen GUI pixels.
    public Rect TitleRect() { return new Rect(windowRect.x, windowRect.y, windowRect.width, 20); }
    public Rect FieldRect() { return InWindow(s_FieldRect); }
    public Rect PasswordRect() { return InWindow(s_PasswordRect); }
    public Rect SliderRect() { return InWindow(s_SliderRect); }
    // The first button as the scroll view shows it now.
    public Rect FirstItemRect()
    {
        Rect view = InWindow(s_ScrollRect);
        return new Rect(view.x - scroll.x, view.y - scroll.y, 240, 24);
    }

    Rect InWindow(Rect local)
    {
        return new Rect(windowRect.x + local.x, windowRect.y + local.y, local.width, local.height);
    }

    void OnGUI()
    {
        // A dialog holds the screen while it is open: immediate-mode
        // controls draw over every camera, the dialog's included.
        if (PopupDialog.OpenCount > 0)
            return;
        Vector2 c = Corner();
        GUI.Box(new Rect(c.x, c.y, 200, 196), "OnGUI");
        m_Label.tooltip = "drawn by a script, every frame";
        GUI.Label(new Rect(c.x + 8, c.y + 24, 184, 24), m_Label);
        bool shown = target != null && target.active;
        if (GUI.Button(ButtonRect(), shown ? "Hide title" : "Show title"))
        {
            ++buttonPresses;
            if (target != null)
                target.active = !shown;
        }
        showImages = GUI.Toggle(new Rect(c.x + 108, c.y + 52, 84, 26), showImages, "Images");
        int picked = GUI.Toolbar(ToolbarRect(), tint, s_TintNames);
        if (picked != tint)
        {
            tint = picked;
            ++tintChanges;
        }
        if (showImages && image != null)
        {
            GUI.color = s_Tints[tint];
            for (int i = 0; i < m_Modes.Length; ++i)
                GUI.DrawTexture(new Rect(c.x + 8 + i * 64, c.y + 118, 56, 32), image, m_Modes[i]);
            GUI.color = new Color(1, 1, 1, 1);
        }
        GUI.Label(new Rect(c.x + 8, c.y + 158, 184, 30), GUI.tooltip);
        if (!m_WindowPlaced)
        {
            windowRect = new Rect(c.x, c.y + 204, 200, 260);
            m_WindowPlaced = true;
        }
        windowRect = GUI.Window(kWindowID, windowRect, PanelWindow, "Window");
    }

    void PanelWindow(int id)
    {
        playerName = GUI.TextField(s_FieldRect, playerName, 24);
        password = GUI.PasswordField(s_PasswordRect, password, '*', 16);
        volume = GUI.HorizontalSlider(s_SliderRect, volume, 0, 100);
        GUI.Label(s_VolumeRect, "Volume " + Mathf.RoundToInt(volume));
        scroll = GUI.BeginScrollView(s_ScrollRect, scroll, new Rect(0, 0, 240, kItems * 26));
        for (int i = 0; i < kItems; ++i)
        {
            if (m_ItemNames[i] == null)
                m_ItemNames[i] = "Item " + (i + 1);
            if (GUI.Button(new Rect(0, i * 26, 240, 24), m_ItemNames[i]))
            {
                ++itemPresses;
                lastItem = i;
            }
        }
        GUI.EndScrollView();
        GUI.DragWindow(new Rect(0, 0, 10000, 20));
    }
}
