using System;
using QuarnEngine;

// Where one source image lies in an atlas: its rectangle in normalized atlas
// coordinates (origin at the atlas's first pixel row), and the pixel sizes
// that undo transparent-border trimming.
[Serializable]
public class TextureRegion
{
    public Rect rect = new Rect(0, 0, 1, 1);
    // The stored (possibly trimmed) image, in pixels.
    public int width = 1;
    public int height = 1;
    // The source image before trimming, in pixels.
    public int sourceWidth = 1;
    public int sourceHeight = 1;
    // The first source column and row that trimming kept.
    public int offsetX;
    public int offsetY;

    // Where the stored block starts, as a fraction of the source size.
    public Vector2 GetOffsetRatio()
    {
        return new Vector2((float)offsetX / sourceWidth, (float)offsetY / sourceHeight);
    }

    // The name the game's tile sets read the same ratio by.
    public Vector2 GetSizeRatio()
    {
        return GetOffsetRatio();
    }
}
