using System.Collections.Generic;
using QuarnEngine;

// Put on a game object, writes one log line for every scoreboard answer
// while enabled (record lists: the label, then one line per record).
public class GameCenterEventListener : MonoBehaviour
{
    const string OnLoadPlayerDataDidFailLabel = "GameCenterManager: LoadPlayerDataDidFail";
    const string OnLoadPlayerDataDidLoadLabel = "GameCenterManager: LoadPlayerDataDidLoad";
    const string OnPlayerDidAuthenticateLabel = "GameCenterManager: PlayerDidAuthenticate";
    const string OnPlayerAuthenticationFailedLabel = "GameCenterManager: PlayerAuthenticationFailed";
    const string OnPlayerDidLogOutLabel = "GameCenterManager: PlayerDidLogOut";
    const string OnLoadCategoryTitlesDidFailLabel = "GameCenterManager: LoadCategoryTitlesDidFail";
    const string OnCategoriesDidLoadLabel = "GameCenterManager: CategoriesDidLoad";
    const string OnReportScoreDidFailLabel = "GameCenterManager: ReportScoreDidFail";
    const string OnReportScoreDidFinishLabel = "GameCenterManager: ReportScoreDidFinish";
    const string OnRetrieveScoresDidFailLabel = "GameCenterManager: RetrieveScoresDidFail";
    const string OnRetrieveScoresDidLoadLabel = "GameCenterManager: RetrieveScoresDidLoad";
    const string OnRetrieveScoresForPlayerIdDidFailLabel = "GameCenterManager: RetrieveScoresForPlayerIdDidFail";
    const string OnRetrieveScoresForPlayerIdDidLoadLabel = "GameCenterManager: RetrieveScoresForPlayerIdDidLoad";
    const string OnReportAchievementDidFailLabel = "GameCenterManager: ReportAchievementDidFail";
    const string OnReportAchievementDidFinishLabel = "GameCenterManager: ReportAchievementDidFinish";
    const string OnLoadAchievementsDidFailLabel = "GameCenterManager: LoadAchievementsDidFail";
    const string OnAchievementsDidLoadLabel = "GameCenterManager: AchievementsDidLoad";
    const string OnResetAchievementsDidFailLabel = "GameCenterManager: ResetAchievementsDidFail";
    const string OnResetAchievementsDidFinishLabel = "GameCenterManager: ResetAchievementsDidFinish";
    const string OnRetrieveAchievementsMetaDataDidFailLabel = "GameCenterManager: RetrieveAchievementsMetaDataDidFail";
    const string OnAchievementMetadataDidLoadLabel = "GameCenterManager: AchievementMetadataDidLoad";

    void OnEnable()
    {
        GameCenterManager.OnLoadPlayerDataDidFail += LogLoadPlayerDataDidFail;
        GameCenterManager.OnLoadPlayerDataDidLoad += LogLoadPlayerDataDidLoad;
        GameCenterManager.OnPlayerDidAuthenticate += LogPlayerDidAuthenticate;
        GameCenterManager.OnPlayerAuthenticationFailed += LogPlayerAuthenticationFailed;
        GameCenterManager.OnPlayerDidLogOut += LogPlayerDidLogOut;
        GameCenterManager.OnLoadCategoryTitlesDidFail += LogLoadCategoryTitlesDidFail;
        GameCenterManager.OnCategoriesDidLoad += LogCategoriesDidLoad;
        GameCenterManager.OnReportScoreDidFail += LogReportScoreDidFail;
        GameCenterManager.OnReportScoreDidFinish += LogReportScoreDidFinish;
        GameCenterManager.OnRetrieveScoresDidFail += LogRetrieveScoresDidFail;
        GameCenterManager.OnRetrieveScoresDidLoad += LogRetrieveScoresDidLoad;
        GameCenterManager.OnRetrieveScoresForPlayerIdDidFail += LogRetrieveScoresForPlayerIdDidFail;
        GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad += LogRetrieveScoresForPlayerIdDidLoad;
        GameCenterManager.OnReportAchievementDidFail += LogReportAchievementDidFail;
        GameCenterManager.OnReportAchievementDidFinish += LogReportAchievementDidFinish;
        GameCenterManager.OnLoadAchievementsDidFail += LogLoadAchievementsDidFail;
        GameCenterManager.OnAchievementsDidLoad += LogAchievementsDidLoad;
        GameCenterManager.OnResetAchievementsDidFail += LogResetAchievementsDidFail;
        GameCenterManager.OnResetAchievementsDidFinish += LogResetAchievementsDidFinish;
        GameCenterManager.OnRetrieveAchievementsMetaDataDidFail += LogRetrieveAchievementsMetaDataDidFail;
        GameCenterManager.OnAchievementMetadataDidLoad += LogAchievementMetadataDidLoad;
    }

    void OnDisable()
    {
        GameCenterManager.OnLoadPlayerDataDidFail -= LogLoadPlayerDataDidFail;
        GameCenterManager.OnLoadPlayerDataDidLoad -= LogLoadPlayerDataDidLoad;
        GameCenterManager.OnPlayerDidAuthenticate -= LogPlayerDidAuthenticate;
        GameCenterManager.OnPlayerAuthenticationFailed -= LogPlayerAuthenticationFailed;
        GameCenterManager.OnPlayerDidLogOut -= LogPlayerDidLogOut;
        GameCenterManager.OnLoadCategoryTitlesDidFail -= LogLoadCategoryTitlesDidFail;
        GameCenterManager.OnCategoriesDidLoad -= LogCategoriesDidLoad;
        GameCenterManager.OnReportScoreDidFail -= LogReportScoreDidFail;
        GameCenterManager.OnReportScoreDidFinish -= LogReportScoreDidFinish;
        GameCenterManager.OnRetrieveScoresDidFail -= LogRetrieveScoresDidFail;
        GameCenterManager.OnRetrieveScoresDidLoad -= LogRetrieveScoresDidLoad;
        GameCenterManager.OnRetrieveScoresForPlayerIdDidFail -= LogRetrieveScoresForPlayerIdDidFail;
        GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad -= LogRetrieveScoresForPlayerIdDidLoad;
        GameCenterManager.OnReportAchievementDidFail -= LogReportAchievementDidFail;
        GameCenterManager.OnReportAchievementDidFinish -= LogReportAchievementDidFinish;
        GameCenterManager.OnLoadAchievementsDidFail -= LogLoadAchievementsDidFail;
        GameCenterManager.OnAchievementsDidLoad -= LogAchievementsDidLoad;
        GameCenterManager.OnResetAchievementsDidFail -= LogResetAchievementsDidFail;
        GameCenterManager.OnResetAchievementsDidFinish -= LogResetAchievementsDidFinish;
        GameCenterManager.OnRetrieveAchievementsMetaDataDidFail -= LogRetrieveAchievementsMetaDataDidFail;
        GameCenterManager.OnAchievementMetadataDidLoad -= LogAchievementMetadataDidLoad;
    }

    void LogLoadPlayerDataDidFail(string text)
    {
        Debug.Log(OnLoadPlayerDataDidFailLabel + text);
    }

    void LogLoadPlayerDataDidLoad(List<GameCenterPlayer> records)
    {
        LogRecords(OnLoadPlayerDataDidLoadLabel, records);
    }

    void LogPlayerDidAuthenticate()
    {
        Debug.Log(OnPlayerDidAuthenticateLabel);
    }

    void LogPlayerAuthenticationFailed(string text)
    {
        Debug.Log(OnPlayerAuthenticationFailedLabel + text);
    }

    void LogPlayerDidLogOut()
    {
        Debug.Log(OnPlayerDidLogOutLabel);
    }

    void LogLoadCategoryTitlesDidFail(string text)
    {
        Debug.Log(OnLoadCategoryTitlesDidFailLabel + text);
    }

    void LogCategoriesDidLoad(List<GameCenterLeaderboard> records)
    {
        LogRecords(OnCategoriesDidLoadLabel, records);
    }

    void LogReportScoreDidFail(string text)
    {
        Debug.Log(OnReportScoreDidFailLabel + text);
    }

    void LogReportScoreDidFinish(string text)
    {
        Debug.Log(OnReportScoreDidFinishLabel + text);
    }

    void LogRetrieveScoresDidFail(string text)
    {
        Debug.Log(OnRetrieveScoresDidFailLabel + text);
    }

    void LogRetrieveScoresDidLoad(List<GameCenterScore> records)
    {
        LogRecords(OnRetrieveScoresDidLoadLabel, records);
    }

    void LogRetrieveScoresForPlayerIdDidFail(string text)
    {
        Debug.Log(OnRetrieveScoresForPlayerIdDidFailLabel + text);
    }

    void LogRetrieveScoresForPlayerIdDidLoad(List<GameCenterScore> records)
    {
        LogRecords(OnRetrieveScoresForPlayerIdDidLoadLabel, records);
    }

    void LogReportAchievementDidFail(string text)
    {
        Debug.Log(OnReportAchievementDidFailLabel + text);
    }

    void LogReportAchievementDidFinish(string text)
    {
        Debug.Log(OnReportAchievementDidFinishLabel + text);
    }

    void LogLoadAchievementsDidFail(string text)
    {
        Debug.Log(OnLoadAchievementsDidFailLabel + text);
    }

    void LogAchievementsDidLoad(List<GameCenterAchievement> records)
    {
        LogRecords(OnAchievementsDidLoadLabel, records);
    }

    void LogResetAchievementsDidFail(string text)
    {
        Debug.Log(OnResetAchievementsDidFailLabel + text);
    }

    void LogResetAchievementsDidFinish()
    {
        Debug.Log(OnResetAchievementsDidFinishLabel);
    }

    void LogRetrieveAchievementsMetaDataDidFail(string text)
    {
        Debug.Log(OnRetrieveAchievementsMetaDataDidFailLabel + text);
    }

    void LogAchievementMetadataDidLoad(List<GameCenterAchievementMetadata> records)
    {
        LogRecords(OnAchievementMetadataDidLoadLabel, records);
    }

    // The label, then one message per record.
    static void LogRecords<T>(string label, List<T> records)
    {
        Debug.Log(label);
        if (records == null)
            return;
        foreach (T record in records)
            Debug.Log(record != null ? record.ToString() : "null");
    }
}
