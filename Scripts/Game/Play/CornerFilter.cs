using QuarnEngine;

// An image filter for a small camera: draws the camera's picture into its
// destination, tinted, where the camera covers the screen (the same
// fractions of the screen as its viewport).
public class CornerFilter : MonoBehaviour
{
    public Color tint = new Color(0.85f, 0.95f, 1f, 1f);
    // The camera's viewport as fractions of the screen, from the bottom left.
    public Rect viewport = new Rect(0.02f, 0.42f, 0.3f, 0.18f);

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (source == null)
            return;
        // Filters draw with the origin at the top left.
        Rect corner = new Rect(viewport.x * Screen.width, (1f - viewport.y - viewport.height) * Screen.height,
                               viewport.width * Screen.width, viewport.height * Screen.height);
        Graphics.DrawTexture(corner, source, 0, 0, 0, 0, tint, null);
    }
}
