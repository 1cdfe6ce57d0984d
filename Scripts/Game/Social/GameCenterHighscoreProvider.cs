using System;
using System.Collections.Generic;
using QuarnEngine;

// The game's scoreboard leaderboard. At most one report is in flight; a
// better score that arrives meanwhile waits in a queue of one. Both live in
// the preferences per player, so a report cut off by a quit goes out again
// after the next sign-in.
public class GameCenterHighscoreProvider : IHighscoreProvider
{
    public const string GameCenterBestKeyPrefix = Literals.GameCenterBestKeyPrefix;
    public const string GameCenterReportingKeyPrefix = Literals.GameCenterReportingKeyPrefix;
    public const string GameCenterQueuedKeyPrefix = Literals.GameCenterQueuedKeyPrefix;
    public const string LeaderboardCategory = Literals.LeaderboardCategory;
    public const string GameCenterDefaultPlayerName = Literals.GameCenterDefaultPlayerName;
    public const string GameCenterProviderName = Literals.GameCenterProviderName;
    public const string MenuLevelName = Literals.MenuLevelName;

    // Two copies of the game on one device keep the better best and the
    // larger score still to report: a report's success sets its own copy's
    // value to 0, and the other copy's larger one goes out at its turn.
    static GameCenterHighscoreProvider()
    {
        foreach (string prefix in new[] { GameCenterBestKeyPrefix, GameCenterReportingKeyPrefix, GameCenterQueuedKeyPrefix })
            PlayerPrefs.MergeKeys(prefix + "*", "higher");
    }

    // The player whose report is in flight; null when none is.
    public string reportingPlayerId;
    // The score in flight: the stored one may have grown since, merged in
    // from another copy of the game on the device, and is not this report's
    // to clear.
    int m_ReportingValue;
    public bool enabled;

    static bool SignedIn()
    {
        return GameCenterBinding.IsGameCenterAvailable() && GameCenterBinding.IsPlayerAuthenticated();
    }

    static string Now()
    {
        return DateTime.Now.ToString("HH:mm:ss");
    }

    static int Stored(string prefix, string playerId)
    {
        return PlayerPrefs.GetInt(prefix + playerId, 0);
    }

    static void Store(string prefix, string playerId, int value)
    {
        PlayerPrefs.SetInt(prefix + playerId, value);
    }

    public int GetBestScore()
    {
        if (!SignedIn())
            return 0;
        return Stored(GameCenterBestKeyPrefix, GameCenterBinding.PlayerIdentifier());
    }

    public string GetPlayerName()
    {
        return SignedIn() ? GameCenterBinding.PlayerAlias() : GameCenterDefaultPlayerName;
    }

    public string GetProviderName()
    {
        return GameCenterProviderName;
    }

    public void SubmitScore(int score)
    {
        if (SignedIn())
            Report(score);
    }

    void Report(int score)
    {
        string id = GameCenterBinding.PlayerIdentifier();
        int reporting = Stored(GameCenterReportingKeyPrefix, id);
        if (reportingPlayerId == null)
        {
            reportingPlayerId = id;
            if (reporting > score)
                Debug.Log("Scoreboard high score: the unsent score " + reporting + " is higher than " + score);
            int best = Math.Max(score, reporting);
            Store(GameCenterReportingKeyPrefix, id, best);
            m_ReportingValue = best;
            Debug.Log("Scoreboard high score: reporting " + best + " at " + Now());
            GameCenterBinding.ReportScore(best, LeaderboardCategory);
            return;
        }
        int queued = Stored(GameCenterQueuedKeyPrefix, id);
        if (score > Math.Max(reporting, queued))
        {
            Debug.Log("Scoreboard high score: queued " + score);
            if (score > queued)
                Store(GameCenterQueuedKeyPrefix, id, score);
        }
        else
        {
            Debug.Log("Scoreboard high score: " + score + " is not higher than " + reporting + " in flight or " + queued + " queued at " + Now());
        }
    }

    void OnAuthenticated()
    {
        Debug.Log("Scoreboard high score: signed in as " + GameCenterBinding.PlayerAlias());
        reportingPlayerId = null;
        string id = GameCenterBinding.PlayerIdentifier();
        int pending = Math.Max(Stored(GameCenterReportingKeyPrefix, id), Stored(GameCenterQueuedKeyPrefix, id));
        if (pending > 0)
            Report(pending);
        GameCenterBinding.RetrieveScoresForPlayerIdAndCategory(id, LeaderboardCategory);
    }

    void OnAuthenticationFailed(string error)
    {
        Debug.LogError("Scoreboard high score: sign-in failed: " + error);
        reportingPlayerId = null;
    }

    void OnLoggedOut()
    {
        Debug.Log("Scoreboard high score: signed out");
        reportingPlayerId = null;
        if (Application.loadedLevelName != MenuLevelName)
            Application.LoadLevel(MenuLevelName);
    }

    void OnReportFinished(string category)
    {
        if (reportingPlayerId == null)
            Debug.LogError("Scoreboard high score: a report finished with none in flight");
        string reportedId = reportingPlayerId ?? "";
        int stored = Stored(GameCenterReportingKeyPrefix, reportedId);
        int value = reportingPlayerId == null ? stored : m_ReportingValue;
        Store(GameCenterReportingKeyPrefix, reportedId, 0);
        reportingPlayerId = null;
        Debug.Log("Scoreboard high score: reported " + value + " to " + category + " at " + Now());
        string id = GameCenterBinding.PlayerIdentifier();
        if (value > Stored(GameCenterBestKeyPrefix, id))
            Store(GameCenterBestKeyPrefix, id, value);
        int queued = Stored(GameCenterQueuedKeyPrefix, id);
        // Another copy's higher score, stored meanwhile, goes out next.
        if (reportedId == id && stored > value)
            queued = Math.Max(queued, stored);
        Store(GameCenterQueuedKeyPrefix, id, 0);
        if (queued > 0)
            Report(queued);
    }

    void OnReportFailed(string error)
    {
        int value = Stored(GameCenterReportingKeyPrefix, reportingPlayerId ?? "");
        reportingPlayerId = null;
        // The in-flight score stays stored and goes out after the next sign-in.
        Debug.LogError("Scoreboard high score: reporting " + value + " failed: " + error + " at " + Now());
    }

    void OnScoresLoaded(List<GameCenterScore> scores)
    {
        if (scores == null)
            return;
        string id = GameCenterBinding.PlayerIdentifier();
        foreach (GameCenterScore score in scores)
        {
            if (score == null || score.category != LeaderboardCategory)
                continue;
            Debug.Log("Scoreboard high score: loaded " + score.value);
            Store(GameCenterBestKeyPrefix, id, score.value);
        }
    }

    public void Enable()
    {
        if (enabled)
            return;
        enabled = true;
        if (QuarnEngine.Object.FindObjectOfType(typeof(GameCenterManager)) == null)
        {
            Debug.Log("Scoreboard high score: no scoreboard receiver in the scene, making one");
            // The name is fixed when compiled: asking the type for it at run
            // time would have the runtime lay out its reflection type first.
            new GameObject(nameof(GameCenterManager)).AddComponent<GameCenterManager>();
        }
        GameCenterManager.OnPlayerDidAuthenticate += OnAuthenticated;
        GameCenterManager.OnPlayerAuthenticationFailed += OnAuthenticationFailed;
        GameCenterManager.OnPlayerDidLogOut += OnLoggedOut;
        GameCenterManager.OnReportScoreDidFinish += OnReportFinished;
        GameCenterManager.OnReportScoreDidFail += OnReportFailed;
        GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad += OnScoresLoaded;
    }

    public void Disable()
    {
        enabled = false;
        Debug.Log("Scoreboard high score: disabled");
        GameCenterManager.OnPlayerDidAuthenticate -= OnAuthenticated;
        GameCenterManager.OnPlayerAuthenticationFailed -= OnAuthenticationFailed;
        GameCenterManager.OnPlayerDidLogOut -= OnLoggedOut;
        GameCenterManager.OnReportScoreDidFinish -= OnReportFinished;
        GameCenterManager.OnReportScoreDidFail -= OnReportFailed;
        GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad -= OnScoresLoaded;
    }
}
