using QuarnEngine;

// Shows the first line of a text asset, loaded by its resource path, in a
// label along the bottom of the screen.
public class TextAssetLabel : MonoBehaviour
{
    public string path = "texts/about";
    // What was loaded: the empty string when nothing was.
    public string shown = "";

    void Start()
    {
        TextAsset asset = Resources.Load(path) as TextAsset;
        if (asset == null)
            return;
        string text = asset.text;
        int end = text.IndexOf('\n');
        shown = end >= 0 ? text.Substring(0, end) : text;
    }

    void OnGUI()
    {
        GUI.Label(new Rect(8, Screen.height - 28, Screen.width - 16, 24), shown);
    }
}
