using System.Collections;
using QuarnEngine;

// The menu level's controller. Its level changes are class-level so that
// scene buttons bind to them by name, from any level that shows them: each
// quiets the mascot, switches the music, clicks and fades out; the fade's
// end loads the next level and fades it in.
public class MenuScreen : MonoBehaviour
{
    public const string GameLevelName = Literals.GameLevelName;
    public const string HighscoreLevelName = Literals.HighscoreLevelName;
    public const string MenuLevelName = Literals.MenuLevelName;
    public const string InfoLevelName = Literals.InfoLevelName;
    public const string InfoLevelSmallName = Literals.InfoLevelSmallName;
    public const string ThirdPlayLevelName = Literals.ThirdPlayLevelName;
    // The one screen width that gets the information screen's small layout.
    public const int InfoSmallScreenWidth = 480;

    public const string FacebookToggleButtonObject = Literals.FacebookToggleButtonObject;
    public const string TwitterToggleButtonObject = Literals.TwitterToggleButtonObject;
    public const string FacebookStatusLabelObject = Literals.FacebookStatusLabelObject;
    public const string TwitterStatusLabelObject = Literals.TwitterStatusLabelObject;
    public const string SwitchLabelObject = Literals.SwitchLabelObject;
    public const string SwitchPanelObject = Literals.SwitchPanelObject;
    public const string GameCenterPanelObject = Literals.GameCenterPanelObject;
    public const string ResetLabelObject = Literals.ResetLabelObject;
    public const string MenuHiddenObject = Literals.MenuHiddenObject;
    public const string ConnectedText = Literals.ConnectedText;
    public const string FetchingUserText = Literals.FetchingUserText;
    public const string DisconnectedText = Literals.DisconnectedText;
    public const string SwitchOnText = Literals.SwitchOnText;
    public const string SwitchOffText = Literals.SwitchOffText;
    public const string GameCenterAvailableLog = Literals.GameCenterAvailableLog;
    public const string GameCenterAuthLog = Literals.GameCenterAuthLog;
    public const string GameCenterAuthedLog = Literals.GameCenterAuthedLog;
    public const string GameCenterUnavailableLog = Literals.GameCenterUnavailableLog;
    public const string MenuStartDoneLog = Literals.MenuStartDoneLog;
    public const string FacebookConnectedLog = "Friends: connected";
    public const string FacebookFailedError = "Friends: the login failed";
    public const string ServerConfigResourcePath = Literals.ServerConfigResourcePath;
    public const string MissingServerConfigWarning = "Menu: no server configuration at the resource " + ServerConfigResourcePath;
    public const string MissingServiceKeyWarning = "Menu: the service settings have no entry ";
    // Whether the scoreboard's switch shows its panel, kept between visits.
    public const string ScoreboardShownKey = "ScoreboardPanelShown";

    public static MenuScreen Instance;
    // The friends start-up step runs once per run of the program.
    static bool s_FacebookStarted;

    public InputButton facebookButton;
    InputButton m_TwitterButton;
    public TextLabel facebookStatusLabel;
    public TextLabel twitterStatusLabel;
    public TextLabel switchLabel;
    public Hideable switchPanel;
    public Hideable gameCenterPanel;
    public bool switchOn = true;

    void Awake()
    {
        Instance = this;
        switchPanel = ToolkitUtils.FindObjectOfType<Hideable>(SwitchPanelObject);
        gameCenterPanel = ToolkitUtils.FindObjectOfType<Hideable>(GameCenterPanelObject);
        // The panel places itself as its own start says, which comes after
        // this wake-up (or, while the scoreboard is unavailable, only once
        // the panel's object is turned on): it starts as the kept choice is.
        if (gameCenterPanel != null)
            gameCenterPanel.startHidden = !GameCenterPanelVisible;
        bool available = GameCenterBinding.IsGameCenterAvailable();
        Debug.Log(GameCenterAvailableLog + available);
        if (gameCenterPanel != null)
            gameCenterPanel.gameObject.SetActiveWithChildren(available);
        facebookStatusLabel = ToolkitUtils.FindObjectOfType<TextLabel>(FacebookStatusLabelObject);
        twitterStatusLabel = ToolkitUtils.FindObjectOfType<TextLabel>(TwitterStatusLabelObject);
        switchLabel = ToolkitUtils.FindObjectOfType<TextLabel>(SwitchLabelObject);
        TextLabel resetLabel = ToolkitUtils.FindObjectOfType<TextLabel>(ResetLabelObject);
        if (resetLabel != null)
            resetLabel.text = GameSession.FirstRunReportTag;
    }

    IEnumerator Start()
    {
        OnlineHighscores.RegisterIfNeeded();
        ApplyServerConfiguration();
        GameObject hidden = GameObject.Find(MenuHiddenObject);
        if (hidden != null)
            hidden.SetActiveWithChildren(false);
        facebookButton = ToolkitUtils.FindObjectOfType<InputButton>(FacebookToggleButtonObject);
        if (facebookButton != null)
            facebookButton.SetCallback(ToggleFacebook);
        m_TwitterButton = ToolkitUtils.FindObjectOfType<InputButton>(TwitterToggleButtonObject);
        if (m_TwitterButton != null)
            m_TwitterButton.SetCallback(ToggleTwitter);
        if (!s_FacebookStarted)
        {
            s_FacebookStarted = true;
            FacebookService.Instance.RestoreLogin();
        }
        GameCenterAchievements.EnsureInstance();
        yield return null;
        if (GameCenterBinding.IsGameCenterAvailable())
        {
            if (!GameCenterBinding.IsPlayerAuthenticated())
            {
                Debug.Log(GameCenterAuthLog);
                GameCenterBinding.AuthenticateLocalPlayer();
            }
            else
            {
                Debug.Log(GameCenterAuthedLog);
            }
        }
        else
        {
            Debug.Log(GameCenterUnavailableLog);
        }
        Debug.Log(MenuStartDoneLog);
    }

    // The server configuration names the entry of the service settings that
    // holds the web service's key: the key is read at run time, never
    // stored in the data. Without the resource or the entry the service
    // keeps its default key.
    public static void ApplyServerConfiguration()
    {
        ConfigurationHolder holder = Resources.Load(ServerConfigResourcePath, typeof(ConfigurationHolder)) as ConfigurationHolder;
        if (holder == null || string.IsNullOrEmpty(holder.configValue))
        {
            Debug.LogWarning(MissingServerConfigWarning);
            return;
        }
        string key = ServiceSettings.GetString(holder.configValue, null);
        if (key == null)
        {
            Debug.LogWarning(MissingServiceKeyWarning + holder.configValue);
            return;
        }
        OnlineHighscores.SetServiceKeyFromSetting(holder.configValue);
    }

    // The services this menu last asked for. The shared service changes only
    // once the one it replaces is gone, so a held service that is still alive
    // is the shared one, and the per-frame polling skips the lookup.
    FacebookService m_Facebook;
    TwitterService m_Twitter;

    void Update()
    {
        // Held objects are tested for life by their truth, a step shorter
        // than a comparison with null, which has a second side to test.
        FacebookService facebook = m_Facebook;
        if (!facebook)
            m_Facebook = facebook = FacebookService.Instance;
        bool facebookIn = facebook.IsLoggedIn();
        TextLabel label = facebookStatusLabel;
        if (label)
        {
            // Connected, else fetching the user, else disconnected.
            string shown;
            if (!facebookIn)
                shown = DisconnectedText;
            else if (facebook.UsersKnown())
                shown = ConnectedText;
            else
                shown = FetchingUserText;
            // The label answers the same text unchanged anyway; read in
            // place, the unchanged frame costs no call.
            if (!ReferenceEquals(label.text, shown))
                label.text = shown;
        }
        // Each toggle shows the service's login, whoever logged in (a share
        // on the play level logs in too): a tap only asks, and the answer
        // turns it on.
        ShowLogin(facebookButton, facebookIn);
        TwitterService twitter = m_Twitter;
        if (!twitter)
            m_Twitter = twitter = TwitterService.Instance;
        bool twitterIn = twitter.IsLoggedIn();
        ShowLogin(m_TwitterButton, twitterIn);
        label = twitterStatusLabel;
        if (label)
        {
            string shown = twitterIn ? ConnectedText : DisconnectedText;
            if (!ReferenceEquals(label.text, shown))
                label.text = shown;
        }
        Hideable panel = gameCenterPanel;
        if (panel)
        {
            bool ready = GameCenterBinding.IsGameCenterAvailable() && GameCenterBinding.IsPlayerAuthenticated();
            if (panel.gameObject.active != ready)
                panel.gameObject.SetActiveWithChildren(ready);
        }
    }

    static void ShowLogin(InputButton toggle, bool loggedIn)
    {
        if (toggle && toggle.GetState() != loggedIn)
            toggle.SetState(loggedIn);
    }

    public static void ShowLeaderboard()
    {
        SoundManager.PlayEffect(0);
        if (!GameCenterBinding.IsGameCenterAvailable())
            return;
        if (GameCenterBinding.IsPlayerAuthenticated())
            GameCenterBinding.ShowLeaderboardWithTimeScope(LeaderboardTimeScope.AllTime);
        else
            GameCenterBinding.AuthenticateLocalPlayer();
    }

    public static void ShowAchievements()
    {
        SoundManager.PlayEffect(0);
        if (!GameCenterBinding.IsGameCenterAvailable())
            return;
        if (GameCenterBinding.IsPlayerAuthenticated())
            GameCenterBinding.ShowAchievements();
        else
            GameCenterBinding.AuthenticateLocalPlayer();
    }

    public static void ToggleFacebook()
    {
        SoundManager.PlayEffect(0);
        FacebookService facebook = FacebookService.Instance;
        if (facebook.IsConnected())
            facebook.Logout();
        else
            facebook.Login(OnFacebookLogin);
    }

    static void OnFacebookLogin()
    {
        if (FacebookService.Instance.IsConnected())
            Debug.Log(FacebookConnectedLog);
        else
            Debug.LogError(FacebookFailedError);
    }

    public static void ToggleTwitter()
    {
        SoundManager.PlayEffect(0);
        TwitterService twitter = TwitterService.Instance;
        if (twitter.IsLoggedIn())
            twitter.Logout();
        else
            twitter.Login(null);
    }

    // Bindable from any level; without a running menu nothing happens. The
    // choice is a preference: the switch reads it back as the menu starts
    // and shows the panel as it was left.
    public static bool GameCenterPanelVisible
    {
        get { return PlayerPrefs.GetInt(ScoreboardShownKey, 0) != 0; }
        set
        {
            MenuScreen menu = Instance;
            if (menu == null || menu.gameCenterPanel == null)
                return;
            if (GameCenterPanelVisible != value)
                PlayerPrefs.SetInt(ScoreboardShownKey, value ? 1 : 0);
            menu.gameCenterPanel.SetVisible(value);
        }
    }

    // False, and nothing is stored, when no menu runs.
    public static bool SwitchOn
    {
        get { return Instance != null && Instance.switchOn; }
        set
        {
            MenuScreen menu = Instance;
            if (menu == null)
                return;
            menu.switchOn = value;
            if (menu.switchLabel != null)
                menu.switchLabel.text = value ? SwitchOnText : SwitchOffText;
            if (menu.switchPanel != null)
                menu.switchPanel.SetVisible(value);
        }
    }

    void OnDestroy()
    {
        if (Instance == this)
            Instance = null;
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
        ScreenFader.LoadAndFadeIn(GameLevelName);
    }

    static void LoadGameAlternate()
    {
        ComboLevel.TutorialRequested = true;
        ScreenFader.LoadAndFadeIn(GameLevelName);
    }

    static void LoadHighscores()
    {
        ScreenFader.LoadAndFadeIn(HighscoreLevelName);
    }

    static void LoadInfo()
    {
        ScreenFader.LoadAndFadeIn(InfoLevel());
    }

    static void LoadThirdLevel()
    {
        ComboLevel.TutorialRequested = true;
        ScreenFader.LoadAndFadeIn(ThirdPlayLevelName);
    }

    static void LoadMenu()
    {
        ScreenFader.LoadAndFadeIn(MenuLevelName);
    }
}
