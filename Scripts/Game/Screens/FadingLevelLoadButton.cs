using QuarnEngine;

// A scene button's target that changes level through the fader, without
// the loading image.
public class FadingLevelLoadButton : MonoBehaviour
{
    public const string ButtonLevelName = LevelLoadButton.ButtonLevelName;

    public static void Load()
    {
        ScreenFader fader = ScreenFader.Instance;
        if (fader != null)
            fader.FadeOut(LoadLevel, true, false);
    }

    static void LoadLevel()
    {
        ComboLevel.TutorialRequested = false;
        ScreenFader.LoadAndFadeIn(ButtonLevelName);
    }
}
