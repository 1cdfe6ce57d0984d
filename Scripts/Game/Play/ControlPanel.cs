using QuarnEngine;

// A panel of immediate-mode controls in the top-right corner, drawn with the
// default skin: a box, a label with a tooltip, a button that shows or hides
// the target, a toggle that shows or hides the images, a toolbar that picks
// their tint, and one image drawn in each of the three scale modes.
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

    void OnGUI()
    {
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
    }
}
