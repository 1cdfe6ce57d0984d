using QuarnEngine;

// At most one full-screen overlay to fade the whole screen to or from a
// texture: a GUI texture at the screen's centre, in front of every other GUI
// element, invisible until a fade raises its alpha. The fades themselves are
// ordinary colour tweens on it.
public partial class TweenEngine
{
    const string kScreenFadeName = "TweenScreenFade";

    public static GameObject AddScreenFade(Texture2D texture, int depth)
    {
        if (screenFade)
            return null;
        screenFade = new GameObject(kScreenFadeName);
        screenFade.transform.position = new Vector3(0.5f, 0.5f, depth);
        GUITexture overlay = (GUITexture)screenFade.AddComponent("GUITexture");
        overlay.texture = texture;
        overlay.color = new Color(0.5f, 0.5f, 0.5f, 0.0f);
        return screenFade;
    }

    public static GameObject AddScreenFade(Texture2D texture)
    {
        return AddScreenFade(texture, TweenDefaults.screenFadeDepth);
    }

    public static GameObject AddScreenFade()
    {
        // A live overlay stays as it is; no texture is made for nothing.
        if (screenFade)
            return null;
        return AddScreenFade(ScreenTexture(Color.black), TweenDefaults.screenFadeDepth);
    }

    public static void SetScreenFadeTexture(Texture2D texture)
    {
        if (screenFade)
            screenFade.guiTexture.texture = texture;
    }

    public static void SetScreenFadeDepth(int depth)
    {
        if (!screenFade)
            return;
        Transform placed = screenFade.transform;
        Vector3 position = placed.position;
        placed.position = new Vector3(position.x, position.y, depth);
    }

    // The overlay goes at the end of the frame; a new one can be added after.
    public static void RemoveScreenFade()
    {
        if (screenFade)
            Destroy(screenFade);
    }
}
