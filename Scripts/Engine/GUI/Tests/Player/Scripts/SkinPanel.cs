using QuarnEngine;

// What the GUI pixel test's skin level draws every repaint with the default
// skin: a box, a button, a label and a toggle that is on, each with its text.
public class SkinPanel : MonoBehaviour
{
    void OnGUI()
    {
        GUI.Box(new Rect(20, 20, 200, 100), "Box");
        GUI.Button(new Rect(40, 60, 120, 30), "Press");
        GUI.Label(new Rect(20, 140, 200, 24), "Label text");
        GUI.Toggle(new Rect(20, 180, 100, 24), true, "On");
    }
}
