using QuarnEngine;

// An image filter for a corner camera: draws the camera's picture into its
// destination, dimmed at the edges by a tint, in the corner the camera
// covers (the same fractions of the screen as its viewport).
public class CornerFilter : MonoBehaviour
{
    public Color tint = new Color(0.85f, 0.95f, 1f, 1f);
    // The camera's viewport as fractions of the screen, from the bottom left.
    public Rect viewport = new Rect(0.72f, 0.74f, 0.26f, 0.22f);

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
