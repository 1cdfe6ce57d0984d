namespace QuarnEngine
{
    // A text or an image drawn in a camera's viewport on top of what the
    // camera rendered, by the camera's GUILayer.
    public partial class GUIElement : Behaviour
    {
    }

    // A text placed by its transform's position (0 to 1 across the viewport).
    public sealed partial class GUIText
    {
    }

    // An image placed by its transform and a pixel inset, tinted by its colour.
    public sealed partial class GUITexture
    {
    }

    // Makes its camera draw the GUI elements after everything else.
    public sealed partial class GUILayer : Behaviour
    {
    }

    // A font of glyphs in a texture, for texts and GUI styles.
    public sealed partial class Font : Object
    {
    }
}
