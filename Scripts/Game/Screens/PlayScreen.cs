using System.Globalization;
using QuarnEngine;

// The menus and overlays of the play level: the HUD, the pause menu, the
// result panel with its sharing buttons, the tutorial overlay, two pairs of
// message panels, the player markers and the key indicators. It finds its
// objects by name as it starts and leaves to the menu through the fader.
public class PlayScreen : MonoBehaviour
{
    public const string ScorePrefix = Literals.ScorePrefix;
    public const string NewBestScorePrefix = Literals.NewBestScorePrefix;
    public const string ShareTextPrefix = Literals.ShareTextPrefix;
    public const string FacebookShareSuffix = Literals.FacebookShareSuffix;
    public const string TwitterShareSuffix = Literals.TwitterShareSuffix;
    public const string FacebookPostLogPrefix = Literals.FacebookPostLogPrefix;
    public const string FacebookPostArg1 = Literals.FacebookPostArg1;
    public const string FacebookPostArg3 = Literals.FacebookPostArg3;
    public const string FacebookPostArg4Prefix = Literals.FacebookPostArg4Prefix;
    public const string FacebookPostArg7 = Literals.FacebookPostArg7;
    // The share panels' pages (More, Help): addresses of the services'
    // settings, which the services' stand-in serves.
    public const string MoreLinkSection = "friends";
    public const string MoreLinkKey = "moreUrl";
    public const string HelpLinkSection = "chatter";
    public const string HelpLinkKey = "helpUrl";
    public const string MissingLinkWarning = "PlayScreen: the service settings name no page at ";
    public const string MenuLevelName = Literals.MenuLevelName;
    public const string HighscoreLevelName = MenuScreen.HighscoreLevelName;
    public const string PlayerOneBallName = Literals.PlayerOneBallName;
    public const string MissingObjectError = "PlayScreen: the play level has no object named ";

    public const string PauseButtonObject = Literals.PauseButtonObject;
    public const string ResumeButtonObject = Literals.ResumeButtonObject;
    public const string QuitButtonObject = Literals.QuitButtonObject;
    public const string RestartButtonObject = Literals.RestartButtonObject;
    public const string QuitButtonObject2 = Literals.QuitButtonObject2;
    public const string QuitButtonObject3 = Literals.QuitButtonObject3;
    public const string FacebookShareButtonObject = Literals.FacebookShareButtonObject;
    public const string TwitterShareButtonObject = Literals.TwitterShareButtonObject;
    public const string FacebookPostButtonObject = Literals.FacebookPostButtonObject;
    public const string TwitterPostButtonObject = Literals.TwitterPostButtonObject;
    public const string FacebookScoresButtonObject = Literals.FacebookScoresButtonObject;
    public const string LeaderboardButtonObject = Literals.LeaderboardButtonObject;
    public const string TwitterPanelObject = Literals.TwitterPanelObject;
    public const string FacebookPanelObject = Literals.FacebookPanelObject;
    public const string TwitterBusyObject = Literals.TwitterBusyObject;
    public const string TwitterIdleObject = Literals.TwitterIdleObject;
    public static readonly string[] KeyIndicatorObjectsA = { Literals.KeyIndicatorObjectA1, Literals.KeyIndicatorObjectA2,
        Literals.KeyIndicatorObjectA3, Literals.KeyIndicatorObjectA4, Literals.KeyIndicatorObjectA5, Literals.KeyIndicatorObjectA6 };
    public static readonly string[] KeyIndicatorObjectsB = { Literals.KeyIndicatorObjectB1, Literals.KeyIndicatorObjectB2,
        Literals.KeyIndicatorObjectB3, Literals.KeyIndicatorObjectB4, Literals.KeyIndicatorObjectB5, Literals.KeyIndicatorObjectB6 };
    public static readonly string[] MessagePanelObjects = { Literals.MessagePanelObject1, Literals.MessagePanelObject2,
        Literals.MessagePanelObject3, Literals.MessagePanelObject4 };
    public static readonly string[] MessageLabelObjects = { Literals.MessageLabelObject1, Literals.MessageLabelObject2,
        Literals.MessageLabelObject3, Literals.MessageLabelObject4 };
    public const string HiddenPanelObject = Literals.HiddenPanelObject;
    public const string ExtraPanelObject = Literals.ExtraPanelObject;
    public const string StartHiddenObject1 = Literals.StartHiddenObject1;
    public const string StartHiddenObject2 = Literals.StartHiddenObject2;
    public const string ScoreLabelObject = Literals.ScoreLabelObject;
    public const string FacebookTextLabelObject = Literals.FacebookTextLabelObject;
    public const string TwitterTextLabelObject = Literals.TwitterTextLabelObject;
    public const string PlayerOneMarkerObject = Literals.PlayerOneMarkerObject;
    public const string PlayerTwoMarkerObject = Literals.PlayerTwoMarkerObject;

    public const float IdleKeyAlpha = 0.35f;
    public const float HeldKeyAlpha = 1.0f;

    public static PlayScreen Instance;

    public GameObject resultRoot;
    public GameObject pauseRoot;
    public GameObject hudRoot;
    public GameObject tutorialRoot;
    public GameObject extraRoot1;
    public GameObject extraRoot2;
    [System.NonSerialized] public Hideable[] hudGroup = new Hideable[0];
    [System.NonSerialized] public Hideable[] pauseGroup = new Hideable[0];
    [System.NonSerialized] public Hideable[] resultGroup = new Hideable[0];
    [System.NonSerialized] public Hideable[] tutorialGroup = new Hideable[0];
    [System.NonSerialized] public Hideable twitterPanel;
    [System.NonSerialized] public Hideable facebookPanel;
    [System.NonSerialized] public InputButton facebookPostButton;
    [System.NonSerialized] public InputButton twitterPostButton;
    [System.NonSerialized] public InputButton facebookScoresButton;
    [System.NonSerialized] public InputButton facebookShareButton;
    [System.NonSerialized] public InputButton twitterShareButton;
    [System.NonSerialized] public SpriteAnimator[] keyIndicatorsA = new SpriteAnimator[6];
    [System.NonSerialized] public SpriteAnimator[] keyIndicatorsB = new SpriteAnimator[6];
    [System.NonSerialized] public GameObject[] messagePanels = new GameObject[4];
    [System.NonSerialized] public GameObject hiddenPanel;
    [System.NonSerialized] public GameObject extraPanel;
    [System.NonSerialized] public TextLabel[] messageLabels = new TextLabel[4];
    [System.NonSerialized] public Renderer playerOneMarker;
    [System.NonSerialized] public Renderer playerTwoMarker;
    [System.NonSerialized] public TextLabel scoreLabel;
    [System.NonSerialized] public TextLabel twitterTextLabel;
    [System.NonSerialized] public TextLabel facebookTextLabel;
    [System.NonSerialized] public GameObject twitterBusy;
    [System.NonSerialized] public GameObject twitterIdle;
    [System.NonSerialized] public float messageBaseY;
    [System.NonSerialized] public int finalScore;
    [System.NonSerialized] public Color playerOneTint = new Color(0.14509805f, 0.52156866f, 0.07058824f, 1.0f);
    [System.NonSerialized] public Color playerTwoTint = new Color(0.84313726f, 0.11372549f, 0.07450981f, 0.0f);

    // The completion steps remember the score and the text they were asked
    // for: a login answers later, maybe after the level and its labels went.
    [System.NonSerialized] int m_FacebookPostScore;
    [System.NonSerialized] string m_FacebookPostText = "";
    [System.NonSerialized] string m_TwitterPostText = "";
    [System.NonSerialized] int m_FacebookScoresScore;

    void Start()
    {
        Instance = this;
        InputButton pause = FindButtonAmongAll(PauseButtonObject);
        if (pause != null)
            pause.SetCallback(OnPause);
        Activate(resultRoot, true);
        Activate(extraRoot1, true);
        Activate(extraRoot2, true);
        Activate(pauseRoot, true);
        Activate(tutorialRoot, true);
        Wire(ResumeButtonObject, OnResume);
        Wire(QuitButtonObject, OnQuit);
        Wire(RestartButtonObject, OnRestart);
        Wire(QuitButtonObject2, OnQuit);

        for (int i = 0; i < 6; i++)
        {
            keyIndicatorsA[i] = Find<SpriteAnimator>(KeyIndicatorObjectsA[i]);
            keyIndicatorsB[i] = Find<SpriteAnimator>(KeyIndicatorObjectsB[i]);
            Tint(keyIndicatorsA[i], playerOneTint, IdleKeyAlpha);
            Tint(keyIndicatorsB[i], playerTwoTint, IdleKeyAlpha);
        }

        for (int i = 0; i < 4; i++)
        {
            messagePanels[i] = FindObject(MessagePanelObjects[i]);
            messageLabels[i] = Find<TextLabel>(MessageLabelObjects[i]);
        }
        hiddenPanel = FindObject(HiddenPanelObject);
        extraPanel = FindObject(ExtraPanelObject);
        if (messagePanels[0] != null)
            messageBaseY = messagePanels[0].transform.position.y;
        for (int i = 0; i < 4; i++)
            Activate(messagePanels[i], false);
        Activate(FindObject(StartHiddenObject1), false);
        Activate(FindObject(StartHiddenObject2), false);
        Activate(hiddenPanel, false);
        Activate(extraPanel, false);

        facebookShareButton = Wire(FacebookShareButtonObject, OnFacebookShare);
        twitterShareButton = Wire(TwitterShareButtonObject, OnTwitterShare);
        facebookPostButton = Wire(FacebookPostButtonObject, OnFacebookPost);
        twitterPostButton = Wire(TwitterPostButtonObject, OnTwitterPost);
        facebookScoresButton = Wire(FacebookScoresButtonObject, OnFacebookScores);
        Wire(LeaderboardButtonObject, OnLeaderboard);
        Wire(QuitButtonObject3, OnQuit);
        twitterBusy = FindObject(TwitterBusyObject);
        twitterIdle = FindObject(TwitterIdleObject);

        scoreLabel = Find<TextLabel>(ScoreLabelObject);
        facebookTextLabel = Find<TextLabel>(FacebookTextLabelObject);
        twitterTextLabel = Find<TextLabel>(TwitterTextLabelObject);
        hudGroup = Group(hudRoot);
        pauseGroup = Group(pauseRoot);
        resultGroup = Group(resultRoot);
        tutorialGroup = Group(tutorialRoot);
        twitterPanel = Find<Hideable>(TwitterPanelObject);
        facebookPanel = Find<Hideable>(FacebookPanelObject);

        playerOneMarker = Find<Renderer>(PlayerOneMarkerObject);
        playerTwoMarker = Find<Renderer>(PlayerTwoMarkerObject);
        SetRenderer(playerOneMarker, false);
        SetRenderer(playerTwoMarker, false);

        ShowOnly(hudGroup);

        EventDispatcher bus = EventDispatcher.Instance;
        bus.AddListener(GameEvents.FirstPlayerJoined, OnGameEvent);
        bus.AddListener(GameEvents.SecondPlayerJoined, OnGameEvent);
        bus.AddListener(GameEvents.BallLost, OnGameEvent);
        bus.AddListener(GameEvents.GameOver, OnGameEvent);
        bus.AddListener(GameEvents.SessionReset, OnGameEvent);
    }

    // A named object the scene lacks is reported once, by name; what it
    // would have done is left out and the rest is wired.
    static GameObject FindObject(string name)
    {
        GameObject go = GameObject.Find(name);
        if (go == null)
            Debug.LogError(MissingObjectError + name);
        return go;
    }

    static T Find<T>(string name) where T : Component
    {
        GameObject go = FindObject(name);
        if (go == null)
            return null;
        T component = go.GetComponent<T>();
        if (component == null)
            Debug.LogError(MissingObjectError + name + " (" + typeof(T).Name + ")");
        return component;
    }

    // Among every loaded button, inactive ones too.
    static InputButton FindButtonAmongAll(string name)
    {
        InputButton button = ToolkitUtils.FindObject<InputButton>(name);
        if (button == null)
            Debug.LogError(MissingObjectError + name);
        return button;
    }

    static InputButton Wire(string name, ButtonCallback callback)
    {
        InputButton button = Find<InputButton>(name);
        if (button != null)
            button.SetCallback(callback);
        return button;
    }

    static Hideable[] Group(GameObject root)
    {
        return root != null ? root.GetComponentsInHierarchy<Hideable>() : new Hideable[0];
    }

    static void Activate(GameObject go, bool state)
    {
        if (go != null)
            go.SetActiveWithChildren(state);
    }

    static void Activate(Component c, bool state)
    {
        if (c != null)
            c.gameObject.SetActiveWithChildren(state);
    }

    static void SetRenderer(Renderer r, bool state)
    {
        if (r != null)
            r.enabled = state;
    }

    static void SetRenderer(GameObject go, bool state)
    {
        if (go != null)
            SetRenderer(go.GetComponent<Renderer>(), state);
    }

    static void Tint(SpriteAnimator sprite, Color tint, float alpha)
    {
        if (sprite == null)
            return;
        tint.a = alpha;
        sprite.SetColor(tint);
    }

    static void SetShown(Hideable[] group, bool shown)
    {
        for (int i = 0; i < group.Length; i++)
            if (group[i] != null)
                group[i].SetVisible(shown);
    }

    // The group shown, the others hidden, in the order pause, HUD, result, tutorial.
    void ShowOnly(Hideable[] shown)
    {
        SetShown(pauseGroup, pauseGroup == shown);
        SetShown(hudGroup, hudGroup == shown);
        SetShown(resultGroup, resultGroup == shown);
        SetShown(tutorialGroup, tutorialGroup == shown);
    }

    // Lights the key indicators of the ball's player; nothing without a screen.
    public static void ShowKeys(Ball ball, bool k1, bool k2, bool k3, bool k4)
    {
        PlayScreen screen = Instance;
        if (screen == null || ball == null)
            return;
        bool first = ball.side == -1;
        screen.LightKeys(first ? screen.keyIndicatorsA : screen.keyIndicatorsB, first ? screen.playerOneTint : screen.playerTwoTint,
                         k1, k2, k3, k4);
    }

    // Each indicator takes its final alpha once: a sprite's colour change
    // rewrites its mesh's colours, and this runs every frame for both balls.
    void LightKeys(SpriteAnimator[] set, Color tint, bool k1, bool k2, bool k3, bool k4)
    {
        bool lit0 = k1, lit1 = k2, lit2 = k4, lit3 = k3, lit4 = false, lit5 = false;
        // Two keys held together light their combination's indicator instead.
        if (k2 && k3)
        {
            lit4 = true;
            lit1 = false;
            lit3 = false;
        }
        if (k2 && k4)
        {
            lit5 = true;
            lit1 = false;
            lit2 = false;
        }
        Tint(set[0], tint, lit0 ? HeldKeyAlpha : IdleKeyAlpha);
        Tint(set[1], tint, lit1 ? HeldKeyAlpha : IdleKeyAlpha);
        Tint(set[2], tint, lit2 ? HeldKeyAlpha : IdleKeyAlpha);
        Tint(set[3], tint, lit3 ? HeldKeyAlpha : IdleKeyAlpha);
        Tint(set[4], tint, lit4 ? HeldKeyAlpha : IdleKeyAlpha);
        Tint(set[5], tint, lit5 ? HeldKeyAlpha : IdleKeyAlpha);
    }

    public void SetFinalScore(int score, bool newBest)
    {
        finalScore = score;
        if (scoreLabel != null)
            scoreLabel.text = (newBest ? NewBestScorePrefix : ScorePrefix) + score.ToString(CultureInfo.InvariantCulture);
    }

    public static void SetExtraPanelVisible(bool visible)
    {
        if (Instance != null)
            Activate(Instance.extraPanel, visible);
    }

    public static void ShowTutorialGroup()
    {
        if (Instance == null)
            return;
        Instance.ShowOnly(Instance.tutorialGroup);
        Ball.Frozen = true;
    }

    public static void HideMessages()
    {
        if (Instance == null)
            return;
        for (int i = 0; i < 4; i++)
            Activate(Instance.messagePanels[i], false);
    }

    public void ShowMessage(string text1)
    {
        ShowMessage(text1, null, 0.0f, 0.0f);
    }

    public void ShowMessage(string text1, string text2, float yOffset1, float yOffset2)
    {
        ShowPair(0, text1, text2, yOffset1, yOffset2);
    }

    public void ShowMessage2(string text1)
    {
        ShowMessage2(text1, null, 0.0f, 0.0f);
    }

    public void ShowMessage2(string text1, string text2, float yOffset1, float yOffset2)
    {
        ShowPair(2, text1, text2, yOffset1, yOffset2);
    }

    void ShowPair(int first, string text1, string text2, float yOffset1, float yOffset2)
    {
        Activate(messagePanels[first], false);
        Activate(messagePanels[first + 1], false);
        ShowPanel(first, text1, yOffset1);
        if (text2 != null)
            ShowPanel(first + 1, text2, yOffset2);
    }

    void ShowPanel(int index, string text, float yOffset)
    {
        GameObject panel = messagePanels[index];
        if (panel == null)
            return;
        Vector3 p = panel.transform.position;
        p.y = messageBaseY + yOffset;
        panel.transform.position = p;
        Activate(panel, true);
        if (messageLabels[index] != null)
            messageLabels[index].text = text;
    }

    public void OnGameEvent(string eventName, object data)
    {
        if (eventName == GameEvents.GameOver)
        {
            SetShown(hudGroup, false);
            bool share = finalScore > 0;
            Activate(facebookShareButton, share);
            Activate(twitterShareButton, share);
            Activate(facebookScoresButton, share && !FacebookService.Instance.IsConnected());
        }
        else if (eventName == GameEvents.BallLost)
        {
            Ball ball = data as Ball;
            if (ball != null && ball.name == PlayerOneBallName)
                SetRenderer(playerOneMarker, false);
            else
                SetRenderer(playerTwoMarker, false);
        }
        else if (eventName == GameEvents.SessionReset)
        {
            // A new game has no player yet: the markers light as they join.
            SetRenderer(playerOneMarker, false);
            SetRenderer(playerTwoMarker, false);
        }
        else if (eventName == GameEvents.FirstPlayerJoined)
            SetRenderer(playerOneMarker, true);
        else if (eventName == GameEvents.SecondPlayerJoined)
            SetRenderer(playerTwoMarker, true);
    }

    static void Click()
    {
        SoundManager.PlayEffect(0);
    }

    public void OnPause()
    {
        Click();
        ShowOnly(pauseGroup);
        Ball.Frozen = true;
    }

    public void OnResume()
    {
        Click();
        ShowOnly(hudGroup);
        Ball.Frozen = false;
    }

    public void OnRestart()
    {
        Click();
        if (GameSession.Instance != null)
            GameSession.Instance.ResetSession();
        Ball.Frozen = false;
        ShowOnly(hudGroup);
    }

    public void OnQuit()
    {
        Click();
        SoundManager.PlayMusic(2);
        SoundManager.StopVoice();
        HideAllForLeaving();
        ScreenFader fader = ScreenFader.Instance;
        if (fader != null)
            fader.FadeOut(OnQuitFaded, true, true);
    }

    static void OnQuitFaded()
    {
        Ball.Frozen = false;
        ScreenFader.LoadAndFadeIn(MenuLevelName);
    }

    public void OnLeaderboard()
    {
        HideAllForLeaving();
        MenuScreen.GoToHighscores();
    }

    // Every way out of the level: each panel, a share panel open over the
    // result too, slides away and takes no touch while the screen fades,
    // so nothing starts on the way out and no second way out is taken.
    void HideAllForLeaving()
    {
        SetShown(pauseGroup, false);
        SetShown(hudGroup, false);
        SetShown(resultGroup, false);
        SetShown(tutorialGroup, false);
        if (facebookPanel != null)
            facebookPanel.Hide();
        if (twitterPanel != null)
            twitterPanel.Hide();
    }

    // The two share panels stand in one place over the result: the one
    // opened sends the other away.
    public void OnFacebookShare()
    {
        Click();
        if (facebookTextLabel != null)
            facebookTextLabel.text = ShareTextPrefix + finalScore.ToString(CultureInfo.InvariantCulture) + FacebookShareSuffix;
        if (twitterPanel != null)
            twitterPanel.Hide();
        if (facebookPanel != null)
            facebookPanel.Show();
    }

    public void OnTwitterShare()
    {
        Click();
        if (twitterTextLabel != null)
            twitterTextLabel.text = ShareTextPrefix + finalScore.ToString(CultureInfo.InvariantCulture) + TwitterShareSuffix;
        if (facebookPanel != null)
            facebookPanel.Hide();
        if (twitterPanel != null)
            twitterPanel.Show();
        Activate(twitterPostButton, true);
    }

    public void OnFacebookPost()
    {
        Click();
        m_FacebookPostScore = finalScore;
        m_FacebookPostText = facebookTextLabel != null ? facebookTextLabel.text : "";
        // Off before the login: a login that ends at once turns them back on.
        Activate(facebookPostButton, false);
        Activate(facebookShareButton, false);
        if (facebookPanel != null)
            facebookPanel.Hide();
        FacebookService.Instance.LoginIfNeeded(FacebookPostLoggedIn);
    }

    void FacebookPostLoggedIn()
    {
        FacebookService service = FacebookService.Instance;
        if (service.IsConnected())
        {
            string score = m_FacebookPostScore.ToString(CultureInfo.InvariantCulture);
            Debug.Log(FacebookPostLogPrefix + score);
            service.Post(FacebookPostArg1, m_FacebookPostText, FacebookPostArg3, FacebookPostArg4Prefix + score, null, null, FacebookPostArg7);
        }
        else
        {
            Activate(facebookPostButton, true);
            Activate(facebookShareButton, true);
        }
    }

    public void OnFacebookScores()
    {
        Click();
        m_FacebookScoresScore = finalScore;
        Activate(facebookScoresButton, false);
        FacebookService.Instance.LoginIfNeeded(FacebookScoresLoggedIn);
    }

    void FacebookScoresLoggedIn()
    {
        if (FacebookService.Instance.IsConnected())
            OnlineHighscores.RequestScores(m_FacebookScoresScore, true);
        else
            Activate(facebookScoresButton, true);
    }

    public void OnTwitterPost()
    {
        Click();
        SetRenderer(twitterBusy, true);
        SetRenderer(twitterIdle, false);
        m_TwitterPostText = twitterTextLabel != null ? twitterTextLabel.text : "";
        // Off before the login: a login that ends at once turns it back on.
        Activate(twitterShareButton, false);
        TwitterService.Instance.Login(OnTwitterLoggedIn);
    }

    public void OnTwitterLoggedIn()
    {
        SetRenderer(twitterBusy, false);
        SetRenderer(twitterIdle, true);
        TwitterService service = TwitterService.Instance;
        if (service.IsLoggedIn())
        {
            service.Post(m_TwitterPostText);
            if (twitterPanel != null)
                twitterPanel.Hide();
        }
        else
        {
            Activate(twitterShareButton, true);
            Activate(twitterPostButton, true);
        }
    }

    public void OnCloseFacebook()
    {
        Click();
        if (facebookPanel != null)
            facebookPanel.Hide();
    }

    public void OnCloseTwitter()
    {
        Click();
        if (twitterPanel != null)
            twitterPanel.Hide();
    }

    public void OnLink1()
    {
        Click();
        OpenLink(MoreLinkSection, MoreLinkKey);
    }

    public void OnLink2()
    {
        Click();
        OpenLink(HelpLinkSection, HelpLinkKey);
    }

    static void OpenLink(string section, string key)
    {
        string address = ServiceSettings.GetUrl(section, key);
        if (address.Length == 0)
        {
            Debug.LogWarning(MissingLinkWarning + section + "." + key);
            return;
        }
        Application.OpenURL(address);
    }

    // The sharing buttons come back with the result for a score worth
    // sharing only: a game that ended at 0 keeps them as the game over left
    // them, hidden.
    public void ShowResultGroup()
    {
        if (finalScore > 0)
        {
            Activate(facebookPostButton, true);
            Activate(twitterShareButton, true);
            Activate(facebookShareButton, true);
        }
        ShowOnly(resultGroup);
    }

    public void ShowTwitterPostButton(bool ignored)
    {
        Activate(twitterPostButton, true);
    }
}
