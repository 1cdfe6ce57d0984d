using System;
using System.Collections.Generic;
using QuarnEngine;

// Achievements earned in play. Game code reports one with a single static
// call at any time; the device remembers what was earned and what the game's
// web service has accepted, and each scoreboard player keeps a list of
// reports not yet confirmed, sent again after the next sign-in.
public class GameCenterAchievements : MonoBehaviour
{
    public const string AchievementReportedFlagPrefix = Literals.AchievementReportedFlagPrefix;
    public const string AchievementPostedFlagPrefix = Literals.AchievementPostedFlagPrefix;
    public const string AchievementPendingKeyPrefix = Literals.AchievementPendingKeyPrefix;
    public const string AchievementsObjectName = Literals.AchievementsObjectName;
    public const int MaxPending = 20;
    public const int ReportsPerRetry = 3;

    // Two copies of the game on one device keep each other's pending
    // reports (a report either confirmed stays out), and an achievement
    // earned or posted by either stays so.
    static GameCenterAchievements()
    {
        PlayerPrefs.MergeKeys(AchievementPendingKeyPrefix + "*", "union " + ToolkitUtils.ListSeparator + ToolkitUtils.ListEscape);
        PlayerPrefs.MergeKeys(AchievementReportedFlagPrefix + "*", "higher");
        PlayerPrefs.MergeKeys(AchievementPostedFlagPrefix + "*", "higher");
    }

    static GameCenterAchievements s_Instance;
    static bool s_NotReadyLogged;

    public List<string> reportedIds = new List<string>();
    public List<string> pendingIds = new List<string>();

    public static GameCenterAchievements Instance
    {
        get { return s_Instance; }
    }

    static bool Ready()
    {
        return GameCenterBinding.IsGameCenterAvailable() && GameCenterBinding.IsPlayerAuthenticated();
    }

    // The preference key of the signed-in player's pending list; "" when
    // nobody is signed in.
    public static string PendingKey
    {
        get { return Ready() ? AchievementPendingKeyPrefix + GameCenterBinding.PlayerIdentifier() : ""; }
    }

    public static void EnsureInstance()
    {
        if (!GameCenterBinding.IsGameCenterAvailable())
        {
            Debug.Log("Achievements: the scoreboard is not available");
            return;
        }
        if (FindObjectOfType(typeof(GameCenterAchievements)) != null)
            return;
        Debug.Log("Achievements: making the achievements object");
        new GameObject(AchievementsObjectName).AddComponent<GameCenterAchievements>();
        Debug.Log("Achievements: achievements object made");
    }

    public static void ReportAchievement(string identifier)
    {
        if (string.IsNullOrEmpty(identifier))
            return;
        string earnedKey = AchievementReportedFlagPrefix + identifier;
        string postedKey = AchievementPostedFlagPrefix + identifier;
        if (PlayerPrefs.GetInt(earnedKey, 0) == 0)
            PlayerPrefs.SetInt(earnedKey, 1);
        if (PlayerPrefs.GetInt(postedKey, 0) == 0)
            OnlineHighscores.Submit(OnlineHighscores.AchievementRecordKind, identifier, "", "", OnPosted, postedKey);
        if (s_Instance == null)
        {
            LogNotReady();
            return;
        }
        s_Instance.Report(identifier);
    }

    static void OnPosted(bool success, string state)
    {
        if (success && !string.IsNullOrEmpty(state))
            PlayerPrefs.SetInt(state, 1);
    }

    static void LogNotReady()
    {
        if (s_NotReadyLogged)
            return;
        s_NotReadyLogged = true;
        Debug.Log("Achievements: not ready yet; reports wait for the game to report again");
    }

    public static void RetryPending()
    {
        if (s_Instance == null)
        {
            LogNotReady();
            return;
        }
        s_Instance.ReportPending();
    }

    public void Report(string identifier)
    {
        if (!Ready())
            return;
        if (reportedIds.Contains(identifier))
        {
            Debug.Log("Achievements: " + identifier + " is already reported");
            pendingIds.Remove(identifier);
            return;
        }
        if (!pendingIds.Contains(identifier))
        {
            if (pendingIds.Count >= MaxPending)
                Debug.LogError("Achievements: " + MaxPending + " reports are pending already; " + identifier + " is not remembered");
            else
                pendingIds.Add(identifier);
        }
        GameCenterBinding.ReportAchievement(identifier, 100.0f);
    }

    public void ReportPending()
    {
        if (!Ready())
            return;
        Debug.Log("Achievements: " + pendingIds.Count + " pending");
        if (pendingIds.Count == 0)
            return;
        foreach (string id in pendingIds)
            Debug.Log("Achievements: pending " + id);
        var copy = new List<string>(pendingIds);
        for (int i = 0; i < copy.Count && i < ReportsPerRetry; i++)
            Report(copy[i]);
    }

    void Awake()
    {
        if (s_Instance != null && s_Instance != this)
        {
            Debug.LogError("Achievements: one is already live, removing " + gameObject.name);
            DestroyImmediate(gameObject);
            return;
        }
        s_Instance = this;
        DontDestroyOnLoad(gameObject);
        if (FindObjectOfType(typeof(GameCenterManager)) == null)
        {
            Debug.Log("Achievements: no scoreboard receiver in the scene, making one");
            new GameObject(nameof(GameCenterManager)).AddComponent<GameCenterManager>();
        }
        GameCenterManager.OnPlayerDidAuthenticate += OnAuthenticated;
        GameCenterManager.OnPlayerAuthenticationFailed += OnAuthenticationFailed;
        GameCenterManager.OnPlayerDidLogOut += OnLoggedOut;
        GameCenterManager.OnAchievementsDidLoad += OnAchievementsLoaded;
        GameCenterManager.OnLoadAchievementsDidFail += OnLoadFailed;
        GameCenterManager.OnReportAchievementDidFinish += OnReportFinished;
        GameCenterManager.OnReportAchievementDidFail += OnReportFailed;
        GameCenterManager.OnResetAchievementsDidFinish += OnResetFinished;
        GameCenterManager.OnResetAchievementsDidFail += OnResetFailed;
    }

    // Takes in the pending ids the preferences gained since the list was
    // read (another copy of the game on the device, merged in at a save),
    // before the list is written over them; ids this copy saw confirmed
    // stay out.
    void TakeInStoredPending()
    {
        if (!Ready())
            return;
        foreach (string id in ToolkitUtils.LoadStringList(PendingKey))
            if (!pendingIds.Contains(id) && !reportedIds.Contains(id) && pendingIds.Count < MaxPending)
                pendingIds.Add(id);
    }

    void OnEnable()
    {
        bool ready = Ready();
        if (ready)
            pendingIds = ToolkitUtils.LoadStringList(PendingKey);
        Debug.Log("Achievements: ready " + ready + ", " + pendingIds.Count + " pending");
    }

    void OnDisable()
    {
        bool ready = Ready();
        if (ready)
        {
            TakeInStoredPending();
            ToolkitUtils.SaveStringList(PendingKey, pendingIds);
        }
        Debug.Log("Achievements: ready " + ready + ", " + pendingIds.Count + " pending");
    }

    void OnDestroy()
    {
        GameCenterManager.OnPlayerDidAuthenticate -= OnAuthenticated;
        GameCenterManager.OnPlayerAuthenticationFailed -= OnAuthenticationFailed;
        GameCenterManager.OnPlayerDidLogOut -= OnLoggedOut;
        GameCenterManager.OnAchievementsDidLoad -= OnAchievementsLoaded;
        GameCenterManager.OnLoadAchievementsDidFail -= OnLoadFailed;
        GameCenterManager.OnReportAchievementDidFinish -= OnReportFinished;
        GameCenterManager.OnReportAchievementDidFail -= OnReportFailed;
        GameCenterManager.OnResetAchievementsDidFinish -= OnResetFinished;
        GameCenterManager.OnResetAchievementsDidFail -= OnResetFailed;
        if (s_Instance == this)
            s_Instance = null;
    }

    void OnAuthenticated()
    {
        reportedIds.Clear();
        pendingIds = ToolkitUtils.LoadStringList(PendingKey);
        GameCenterBinding.GetAchievements();
        Debug.Log("Achievements: signed in, " + pendingIds.Count + " pending");
    }

    void OnAchievementsLoaded(List<GameCenterAchievement> achievements)
    {
        Debug.Log("Achievements: " + achievements.Count + " listed at " + DateTime.Now.ToString("HH:mm:ss"));
        reportedIds.Clear();
        foreach (GameCenterAchievement achievement in achievements)
        {
            Debug.Log("Achievements: listed " + achievement.identifier);
            reportedIds.Add(achievement.identifier);
        }
        ReportPending();
    }

    void OnReportFinished(string identifier)
    {
        int pendingBefore = pendingIds.Count;
        if (!reportedIds.Contains(identifier))
            reportedIds.Add(identifier);
        if (pendingIds.Remove(identifier))
        {
            TakeInStoredPending();
            ToolkitUtils.SaveStringList(PendingKey, pendingIds);
        }
        Debug.Log("Achievements: " + identifier + " confirmed; " + reportedIds.Count + " reported, " + pendingBefore + " -> " + pendingIds.Count + " pending");
    }

    void OnReportFailed(string error)
    {
        Debug.LogError("Achievements: a report failed: " + error);
    }

    void OnLoadFailed(string error)
    {
        Debug.LogError("Achievements: the list failed to load: " + error);
    }

    void OnAuthenticationFailed(string error)
    {
        Debug.Log("Achievements: sign-in failed: " + error);
        reportedIds.Clear();
    }

    void OnResetFailed(string error)
    {
        Debug.Log("Achievements: reset failed: " + error);
    }

    void OnLoggedOut()
    {
        Debug.Log("Achievements: signed out");
        TakeInStoredPending();
        ToolkitUtils.SaveStringList(PendingKey, pendingIds);
        pendingIds.Clear();
        reportedIds.Clear();
    }

    void OnResetFinished()
    {
        pendingIds.Clear();
        ToolkitUtils.SaveStringList(PendingKey, pendingIds);
        reportedIds.Clear();
        Debug.Log("Achievements: reset");
    }
}
