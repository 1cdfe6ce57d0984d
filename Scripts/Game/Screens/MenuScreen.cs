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
