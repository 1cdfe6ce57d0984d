using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QuarnEngine;

// The friends screen: ranks the player's friends by their score on
// the game's web service. It logs in when needed, animates a loading text,
// asks for every friend's score in one request and lists the best 25. The
// list is built once per visit.
public class FacebookHighscore : MonoBehaviour
{
    public const string FriendsBackButtonObject = Literals.FriendsBackButtonObject;
    public const string FriendRowTemplateName = Literals.FriendRowTemplateName;
    public const string FriendsStatusLabelName = Literals.FriendsStatusLabelName;
    public const string FriendRowBackgroundName = Literals.FriendRowBackgroundName;
    public const string FriendRowNameName = Literals.FriendRowNameName;
    public const string FriendRowRankName = Literals.FriendRowRankName;
    public const string FriendRowScoreName = Literals.FriendRowScoreName;
    public const string FriendRowPictureName = Literals.FriendRowPictureName;
    public const string FriendsLoadingText = Literals.FriendsLoadingText;
    public const string LoadingDotText = Literals.LoadingDotText;
    public const string FriendsNotConnectedText = Literals.FriendsNotConnectedText;
    public const string FriendScorePrefix = Literals.FriendScorePrefix;
    // What a failed score request decodes: no scores, so every friend has 0.
    public const string FriendScoresDefaultResponse = Literals.FriendScoresDefaultResponse;
    public const string FriendsNoScreenLog = Literals.FriendsNoScreenLog;
    public const string FriendScoresErrorLog = Literals.FriendScoresErrorLog;
    public const string MenuLevelName = MenuScreen.MenuLevelName;
    public const int MaxRows = 25;
    public const float LoadingStepSeconds = 0.2f;
    public const int LoadingDots = 3;

    // Row backgrounds by rank: the first three stand out, the rest are grey.
    public static readonly Color[] RankColors =
    {
        new Color(0.14509805f, 0.52156866f, 0.07058824f, 1.0f),
        new Color(0.48235294f, 0.67058825f, 0.44705883f, 1.0f),
        new Color(0.654902f, 0.7490196f, 0.63529414f, 1.0f),
        new Color(0.827451f, 0.827451f, 0.827451f, 1.0f),
    };

    // One user of the friends list.
    public class ScoreEntry
    {
        public string userId;
        public string name;
        // The user record's third value (the picture's address), handed to the row.
        public string userValue;
        public int score;
        public bool isPlayer;
    }

    public static FacebookHighscore Instance;
    static System.Comparison<ScoreEntry> s_ByScore;

    [System.NonSerialized] public List<ScoreEntry> entries = new List<ScoreEntry>();
    [System.NonSerialized] public Transform rowTemplate;
    [System.NonSerialized] public TextLabel statusLabel;

    void Start()
    {
        InputButton back = ToolkitUtils.FindObjectOfType<InputButton>(FriendsBackButtonObject);
        if (back != null)
            back.SetCallback(OnBack);
        Instance = this;
        rowTemplate = transform.Find(FriendRowTemplateName);
        if (rowTemplate != null)
            rowTemplate.gameObject.SetActiveWithChildren(false);
        Transform status = transform.Find(FriendsStatusLabelName);
        statusLabel = status != null ? status.GetComponent<TextLabel>() : null;
        if (statusLabel != null)
            statusLabel.text = FriendsLoadingText;
        FacebookService.Instance.LoginIfNeeded(OnLoggedIn);
        StartCoroutine(AnimateLoading());
    }

    void OnDestroy()
    {
        if (Instance == this)
            Instance = null;
    }

    IEnumerator AnimateLoading()
    {
        while (statusLabel != null)
        {
            statusLabel.text = FriendsLoadingText;
            yield return new WaitForSeconds(LoadingStepSeconds);
            for (int i = 0; i < LoadingDots; i++)
            {
                if (statusLabel != null)
                    statusLabel.text = statusLabel.text + LoadingDotText;
                yield return new WaitForSeconds(LoadingStepSeconds);
            }
        }
    }

    public static void OnLoggedIn()
    {
        FacebookHighscore screen = Instance;
        if (screen == null)
        {
            Debug.Log(FriendsNoScreenLog);
            return;
        }
        if (FacebookService.Instance.IsConnected())
        {
            screen.LoadFriends();
            return;
        }
        if (screen.statusLabel != null)
            screen.statusLabel.text = FriendsNotConnectedText;
        screen.statusLabel = null;
    }

    public void LoadFriends()
    {
        foreach (FacebookUser user in FacebookService.Instance.GetUsers())
        {
            ScoreEntry entry = new ScoreEntry();
            entry.userId = user.id;
            entry.name = user.name;
            entry.userValue = user.picture;
            entry.isPlayer = user.isCurrentUser;
            entries.Add(entry);
        }
        StartCoroutine(FetchScores());
    }

    // The score request's address. Identifiers come from the network, so
    // each is escaped: one holding '&', '#' or ',' cannot change the request.
    public string ScoresUrl()
    {
        StringBuilder url = new StringBuilder(FacebookWeb.FriendScoresUrl);
        for (int i = 0; i < entries.Count; i++)
        {
            if (i > 0)
                url.Append(',');
            url.Append(WWW.EscapeURL(entries[i].userId ?? ""));
        }
        return url.ToString();
    }

    IEnumerator FetchScores()
    {
        string response = FriendScoresDefaultResponse;
        WWW request = new WWW(ScoresUrl());
        while (!request.isDone)
            yield return null;
        if (!string.IsNullOrEmpty(request.error))
            Debug.LogError(FriendScoresErrorLog + request.error);
        else if (!string.IsNullOrEmpty(request.text))
            response = request.text;
        Dictionary<string, int> scores = OnlineHighscores.ParseScoreTable(response);
        foreach (ScoreEntry entry in entries)
        {
            int score;
            if (entry.userId != null && scores.TryGetValue(entry.userId, out score))
                entry.score = score;
            if (entry.isPlayer)
                EventDispatcher.Instance.Dispatch(GameEvents.HighscoreReceived, entry.score);
        }
        if (s_ByScore == null)
            s_ByScore = (a, b) => -a.score.CompareTo(b.score);
        entries.Sort(s_ByScore);
        BuildList();
    }

    public void BuildList()
    {
        ScrollingContainer container = GetComponent<ScrollingContainer>();
        if (container != null && rowTemplate != null)
        {
            for (int i = 0; i < entries.Count && i < MaxRows; i++)
            {
                ScoreEntry entry = entries[i];
                Transform row = container.AddItem(rowTemplate, i.ToString(CultureInfo.InvariantCulture));
                // The template was put away at start; its copies are shown.
                row.gameObject.SetActiveWithChildren(true);
                SlicedSprite background = Child<SlicedSprite>(row, FriendRowBackgroundName);
                if (background != null)
                {
                    // Likewise for the background: the colour goes into its own mesh.
                    background.ReleaseSharedMesh();
                    background.SetColor(RankColors[Mathf.Min(i, RankColors.Length - 1)]);
                }
                SetText(row, FriendRowNameName, entry.name);
                SetText(row, FriendRowRankName, (i + 1).ToString(CultureInfo.InvariantCulture));
                SetText(row, FriendRowScoreName, FriendScorePrefix + entry.score.ToString(CultureInfo.InvariantCulture));
                FriendPicture picture = Child<FriendPicture>(row, FriendRowPictureName);
                if (picture != null)
                    picture.userValue = entry.userValue;
                SpriteAnimator animator = row.GetComponent<SpriteAnimator>();
                if (animator != null)
                    animator.Play(entry.isPlayer ? InputButton.ButtonOnClip : InputButton.ButtonOffClip);
            }
        }
        else
        {
            Debug.LogWarning("Friends: the list needs a scrolling container and its row template '" + FriendRowTemplateName + "'");
        }
        if (rowTemplate != null)
            Destroy(rowTemplate.gameObject);
        if (statusLabel != null)
            Destroy(statusLabel.gameObject);
        statusLabel = null;
    }

    static T Child<T>(Transform row, string name) where T : Component
    {
        Transform child = row.Find(name);
        return child != null ? child.GetComponent<T>() : null;
    }

    // Rows are copies of one template: each label gets a mesh of its own
    // before its text changes, so one row's text never shows in another.
    static void SetText(Transform row, string name, string text)
    {
        TextLabel label = Child<TextLabel>(row, name);
        if (label == null)
            return;
        label.OwnsMeshExclusively();
        label.text = text;
    }

    public static void OnBack()
    {
        SoundManager.StopVoice();
        ScreenFader fader = ScreenFader.Instance;
        if (fader != null)
            fader.FadeOut(LoadMenu, true, true);
    }

    static void LoadMenu()
    {
        ScreenFader.LoadAndFadeIn(MenuLevelName);
    }
}
