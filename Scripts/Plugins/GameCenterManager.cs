using System.Collections.Generic;
using QuarnEngine;

public delegate void GameCenterErrorHandler(string error);
public delegate void GameCenterStringHandler(string text);
public delegate void GameCenterHandler();
public delegate void GameCenterPlayersHandler(List<GameCenterPlayer> players);
public delegate void GameCenterLeaderboardsHandler(List<GameCenterLeaderboard> leaderboards);
public delegate void GameCenterScoresHandler(List<GameCenterScore> scores);
public delegate void GameCenterAchievementsHandler(List<GameCenterAchievement> achievements);
public delegate void GameCenterAchievementMetadataHandler(List<GameCenterAchievementMetadata> metadata);

// The receiver of the scoreboard bridge's answers: the bridge posts each
// answer to the object "GameCenterManager" with the method named as the
// answer, and the receiver raises the matching static event on the main
// thread. Record lists are parsed before the subscribers are looked at; a
// list that does not parse raises nothing (the error reaches the engine's log).
//
// The events are class-wide: subscriptions outlive receivers and level loads.
// Subscribing and unsubscribing take one lock for the class and may come from
// any thread; raising takes none, so a handler's own changes count from the
// next answer on.
public class GameCenterManager : MonoBehaviour
{
    static readonly object s_Lock = new object();

    static GameCenterErrorHandler s_LoadPlayerDataDidFail;
    public static event GameCenterErrorHandler OnLoadPlayerDataDidFail
    {
        add { lock (s_Lock) s_LoadPlayerDataDidFail += value; }
        remove { lock (s_Lock) s_LoadPlayerDataDidFail -= value; }
    }

    static GameCenterPlayersHandler s_LoadPlayerDataDidLoad;
    public static event GameCenterPlayersHandler OnLoadPlayerDataDidLoad
    {
        add { lock (s_Lock) s_LoadPlayerDataDidLoad += value; }
        remove { lock (s_Lock) s_LoadPlayerDataDidLoad -= value; }
    }

    static GameCenterHandler s_PlayerDidAuthenticate;
    public static event GameCenterHandler OnPlayerDidAuthenticate
    {
        add { lock (s_Lock) s_PlayerDidAuthenticate += value; }
        remove { lock (s_Lock) s_PlayerDidAuthenticate -= value; }
    }

    static GameCenterErrorHandler s_PlayerAuthenticationFailed;
    public static event GameCenterErrorHandler OnPlayerAuthenticationFailed
    {
        add { lock (s_Lock) s_PlayerAuthenticationFailed += value; }
        remove { lock (s_Lock) s_PlayerAuthenticationFailed -= value; }
    }

    static GameCenterHandler s_PlayerDidLogOut;
    public static event GameCenterHandler OnPlayerDidLogOut
    {
        add { lock (s_Lock) s_PlayerDidLogOut += value; }
        remove { lock (s_Lock) s_PlayerDidLogOut -= value; }
    }

    static GameCenterErrorHandler s_LoadCategoryTitlesDidFail;
    public static event GameCenterErrorHandler OnLoadCategoryTitlesDidFail
    {
        add { lock (s_Lock) s_LoadCategoryTitlesDidFail += value; }
        remove { lock (s_Lock) s_LoadCategoryTitlesDidFail -= value; }
    }

    static GameCenterLeaderboardsHandler s_CategoriesDidLoad;
    public static event GameCenterLeaderboardsHandler OnCategoriesDidLoad
    {
        add { lock (s_Lock) s_CategoriesDidLoad += value; }
        remove { lock (s_Lock) s_CategoriesDidLoad -= value; }
    }

    static GameCenterErrorHandler s_ReportScoreDidFail;
    public static event GameCenterErrorHandler OnReportScoreDidFail
    {
        add { lock (s_Lock) s_ReportScoreDidFail += value; }
        remove { lock (s_Lock) s_ReportScoreDidFail -= value; }
    }

    static GameCenterStringHandler s_ReportScoreDidFinish;
    public static event GameCenterStringHandler OnReportScoreDidFinish
    {
        add { lock (s_Lock) s_ReportScoreDidFinish += value; }
        remove { lock (s_Lock) s_ReportScoreDidFinish -= value; }
    }

    static GameCenterStringHandler s_RetrieveScoresDidFail;
    public static event GameCenterStringHandler OnRetrieveScoresDidFail
    {
        add { lock (s_Lock) s_RetrieveScoresDidFail += value; }
        remove { lock (s_Lock) s_RetrieveScoresDidFail -= value; }
    }

    static GameCenterScoresHandler s_RetrieveScoresDidLoad;
    public static event GameCenterScoresHandler OnRetrieveScoresDidLoad
    {
        add { lock (s_Lock) s_RetrieveScoresDidLoad += value; }
        remove { lock (s_Lock) s_RetrieveScoresDidLoad -= value; }
    }

    static GameCenterErrorHandler s_RetrieveScoresForPlayerIdDidFail;
    public static event GameCenterErrorHandler OnRetrieveScoresForPlayerIdDidFail
    {
        add { lock (s_Lock) s_RetrieveScoresForPlayerIdDidFail += value; }
        remove { lock (s_Lock) s_RetrieveScoresForPlayerIdDidFail -= value; }
    }

    static GameCenterScoresHandler s_RetrieveScoresForPlayerIdDidLoad;
    public static event GameCenterScoresHandler OnRetrieveScoresForPlayerIdDidLoad
    {
        add { lock (s_Lock) s_RetrieveScoresForPlayerIdDidLoad += value; }
        remove { lock (s_Lock) s_RetrieveScoresForPlayerIdDidLoad -= value; }
    }

    static GameCenterErrorHandler s_ReportAchievementDidFail;
    public static event GameCenterErrorHandler OnReportAchievementDidFail
    {
        add { lock (s_Lock) s_ReportAchievementDidFail += value; }
        remove { lock (s_Lock) s_ReportAchievementDidFail -= value; }
    }

    static GameCenterStringHandler s_ReportAchievementDidFinish;
    public static event GameCenterStringHandler OnReportAchievementDidFinish
    {
        add { lock (s_Lock) s_ReportAchievementDidFinish += value; }
        remove { lock (s_Lock) s_ReportAchievementDidFinish -= value; }
    }

    static GameCenterErrorHandler s_LoadAchievementsDidFail;
    public static event GameCenterErrorHandler OnLoadAchievementsDidFail
    {
        add { lock (s_Lock) s_LoadAchievementsDidFail += value; }
        remove { lock (s_Lock) s_LoadAchievementsDidFail -= value; }
    }

    static GameCenterAchievementsHandler s_AchievementsDidLoad;
    public static event GameCenterAchievementsHandler OnAchievementsDidLoad
    {
        add { lock (s_Lock) s_AchievementsDidLoad += value; }
        remove { lock (s_Lock) s_AchievementsDidLoad -= value; }
    }

    static GameCenterErrorHandler s_ResetAchievementsDidFail;
    public static event GameCenterErrorHandler OnResetAchievementsDidFail
    {
        add { lock (s_Lock) s_ResetAchievementsDidFail += value; }
        remove { lock (s_Lock) s_ResetAchievementsDidFail -= value; }
    }

    static GameCenterHandler s_ResetAchievementsDidFinish;
    public static event GameCenterHandler OnResetAchievementsDidFinish
    {
        add { lock (s_Lock) s_ResetAchievementsDidFinish += value; }
        remove { lock (s_Lock) s_ResetAchievementsDidFinish -= value; }
    }

    static GameCenterErrorHandler s_RetrieveAchievementsMetaDataDidFail;
    public static event GameCenterErrorHandler OnRetrieveAchievementsMetaDataDidFail
    {
        add { lock (s_Lock) s_RetrieveAchievementsMetaDataDidFail += value; }
        remove { lock (s_Lock) s_RetrieveAchievementsMetaDataDidFail -= value; }
    }

    static GameCenterAchievementMetadataHandler s_AchievementMetadataDidLoad;
    public static event GameCenterAchievementMetadataHandler OnAchievementMetadataDidLoad
    {
        add { lock (s_Lock) s_AchievementMetadataDidLoad += value; }
        remove { lock (s_Lock) s_AchievementMetadataDidLoad -= value; }
    }

    void Awake()
    {
        // The bridge addresses its answers to this name. Asking the type for
        // its name instead would make the runtime lay out its whole reflection
        // type, millions of instructions at the first level's load.
        gameObject.name = nameof(GameCenterManager);
        DontDestroyOnLoad(gameObject);
    }

    public void loadPlayerDataDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_LoadPlayerDataDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void loadPlayerDataDidLoad(string json)
    {
        List<GameCenterPlayer> list = GameCenterPlayer.FromJson(json);
        GameCenterPlayersHandler handlers = s_LoadPlayerDataDidLoad;
        if (handlers != null)
            handlers(list);
    }

    public void playerDidLogOut()
    {
        GameCenterHandler handlers = s_PlayerDidLogOut;
        if (handlers != null)
            handlers();
    }

    public void playerDidAuthenticate()
    {
        GameCenterHandler handlers = s_PlayerDidAuthenticate;
        if (handlers != null)
            handlers();
    }

    public void playerAuthenticationFailed(string text)
    {
        GameCenterErrorHandler handlers = s_PlayerAuthenticationFailed;
        if (handlers != null)
            handlers(text);
    }

    public void loadCategoryTitlesDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_LoadCategoryTitlesDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void categoriesDidLoad(string json)
    {
        List<GameCenterLeaderboard> list = GameCenterLeaderboard.FromJson(json);
        GameCenterLeaderboardsHandler handlers = s_CategoriesDidLoad;
        if (handlers != null)
            handlers(list);
    }

    public void reportScoreDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_ReportScoreDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void reportScoreDidFinish(string text)
    {
        GameCenterStringHandler handlers = s_ReportScoreDidFinish;
        if (handlers != null)
            handlers(text);
    }

    public void retrieveScoresDidFail(string text)
    {
        GameCenterStringHandler handlers = s_RetrieveScoresDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void retrieveScoresDidLoad(string json)
    {
        List<GameCenterScore> list = GameCenterScore.FromJson(json);
        GameCenterScoresHandler handlers = s_RetrieveScoresDidLoad;
        if (handlers != null)
            handlers(list);
    }

    public void retrieveScoresForPlayerIdDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_RetrieveScoresForPlayerIdDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void retrieveScoresForPlayerIdDidLoad(string json)
    {
        List<GameCenterScore> list = GameCenterScore.FromJson(json);
        GameCenterScoresHandler handlers = s_RetrieveScoresForPlayerIdDidLoad;
        if (handlers != null)
            handlers(list);
    }

    public void reportAchievementDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_ReportAchievementDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void reportAchievementDidFinish(string text)
    {
        GameCenterStringHandler handlers = s_ReportAchievementDidFinish;
        if (handlers != null)
            handlers(text);
    }

    public void loadAchievementsDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_LoadAchievementsDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void achievementsDidLoad(string json)
    {
        List<GameCenterAchievement> list = GameCenterAchievement.FromJson(json);
        GameCenterAchievementsHandler handlers = s_AchievementsDidLoad;
        if (handlers != null)
            handlers(list);
    }

    public void resetAchievementsDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_ResetAchievementsDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void resetAchievementsDidFinish(string ignored)
    {
        GameCenterHandler handlers = s_ResetAchievementsDidFinish;
        if (handlers != null)
            handlers();
    }

    public void retrieveAchievementsMetaDataDidFail(string text)
    {
        GameCenterErrorHandler handlers = s_RetrieveAchievementsMetaDataDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void achievementMetadataDidLoad(string json)
    {
        List<GameCenterAchievementMetadata> list = GameCenterAchievementMetadata.FromJson(json);
        GameCenterAchievementMetadataHandler handlers = s_AchievementMetadataDidLoad;
        if (handlers != null)
            handlers(list);
    }
}
