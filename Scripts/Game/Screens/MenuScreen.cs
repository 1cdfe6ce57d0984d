using QuarnEngine;

// The menu level's controller. Its level changes are class-level so that
// scene buttons bind to them by name, from any level that shows them: each
// quiets the mascot, switches the music, clicks and fades out; the fade's
// end loads the next level and fades it in.
public class MenuScreen : MonoBehaviour
{
    public const string GameLevelName = "Play";
    public const string HighscoreLevelName = "Highscores";
    public const string MenuLevelName = "Menu";
    public const string InfoLevelName = "Info";
    public const string InfoLevelSmallName = "InfoSmall";
    public const string ThirdPlayLevelName = "PlayThird";
    // The one screen width that gets the information screen's small layout.
    public const int InfoSmallScreenWidth = 480;

    public static MenuScreen Instance;

    void Awake()
    {
        Instance = this;
    }

    public static void PlayGame()
    {
        Notifier.Interrupt();
        SoundManager.PlayMusic(1);
        Leave(LoadGame);
    }

    public static void PlayGameAlternate()
    {
        SoundManager.PlayMusic(2);
        Notifier.Interrupt();
        Leave(LoadGameAlternate);
    }

    public static void GoToHighscores()
    {
        SoundManager.PlayMusic(1);
        Notifier.Interrupt();
        Leave(LoadHighscores);
    }

    public static void GoToInfo()
    {
        Notifier.Interrupt();
        Leave(LoadInfo);
    }

    public static void PlayThirdLevel()
    {
        Notifier.Interrupt();
        Leave(LoadThirdLevel);
    }

    // The information level for the screen as it is now.
    public static string InfoLevel()
    {
        return Screen.width == InfoSmallScreenWidth ? InfoLevelSmallName : InfoLevelName;
    }

    public static void GoToMenu()
    {
        SoundManager.PlayMusic(2);
        Notifier.Interrupt();
        Leave(LoadMenu);
    }

    static void Leave(FadeCallback next)
    {
        SoundManager.PlayEffect(0);
        ScreenFader fader = ScreenFader.Instance;
        if (fader != null)
            fader.FadeOut(next, true, true);
    }

    static void LoadGame()
    {
        ComboLevel.TutorialRequested = false;
        Load(GameLevelName);
    }

    static void LoadGameAlternate()
    {
        ComboLevel.TutorialRequested = true;
        Load(GameLevelName);
    }

    static void LoadHighscores()
    {
        Load(HighscoreLevelName);
    }

    static void LoadInfo()
    {
        Load(InfoLevel());
    }

    static void LoadThirdLevel()
    {
        ComboLevel.TutorialRequested = true;
        Load(ThirdPlayLevelName);
    }

    static void LoadMenu()
    {
        Load(MenuLevelName);
    }

    static void Load(string level)
    {
        Application.LoadLevel(level);
        ScreenFader.Instance.FadeIn(null);
    }
}
