using QuarnEngine;

// Achievements earned in play. Until the Game Center service is in place a
// report only marks the achievement as earned on this device.
public class GameCenterAchievements : MonoBehaviour
{
    public const string AchievementReportedFlagPrefix = "AchievementReported_";

    static GameCenterAchievements s_Instance;

    public static GameCenterAchievements Instance
    {
        get { return s_Instance; }
    }

    // The start-up step: the one instance, kept across level loads.
    public static void EnsureInstance()
    {
        if (s_Instance != null)
            return;
        GameObject go = new GameObject(typeof(GameCenterAchievements).Name);
        DontDestroyOnLoad(go);
        s_Instance = go.AddComponent<GameCenterAchievements>();
    }

    public static void ReportAchievement(string identifier)
    {
        if (string.IsNullOrEmpty(identifier))
            return;
        PlayerPrefs.SetInt(AchievementReportedFlagPrefix + identifier, 1);
    }

    public static void RetryPending()
    {
    }
}
