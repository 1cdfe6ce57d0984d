using QuarnEngine;

// The showcase's scoreboard button: the player signs in as the level
// starts; a click reports a score and an achievement and opens the
// leaderboard. Answers are logged.
public class ScoreboardShowcase : MonoBehaviour
{
    public string leaderboard = "showcase.points";
    public string achievement = "showcase.first.click";
    long m_Clicks;

    void Start()
    {
        GameCenterManager.OnPlayerDidAuthenticate += Authenticated;
        GameCenterManager.OnPlayerAuthenticationFailed += Failed;
        GameCenterManager.OnReportScoreDidFinish += Reported;
        GameCenterManager.OnReportAchievementDidFinish += Reported;
        // Without the service (no settings beside the player) the button
        // stays quiet.
        if (!GameCenterBinding.IsGameCenterAvailable())
            return;
        if (GameCenterBinding.IsPlayerAuthenticated())
            Debug.LogDiagnostic("Scoreboard showcase: still signed in as " + GameCenterBinding.PlayerAlias());
        GameCenterBinding.AuthenticateLocalPlayer();
    }

    void OnDestroy()
    {
        GameCenterManager.OnPlayerDidAuthenticate -= Authenticated;
        GameCenterManager.OnPlayerAuthenticationFailed -= Failed;
        GameCenterManager.OnReportScoreDidFinish -= Reported;
        GameCenterManager.OnReportAchievementDidFinish -= Reported;
    }

    // The button's click.
    public void Run()
    {
        if (!GameCenterBinding.IsPlayerAuthenticated())
        {
            GameCenterBinding.AuthenticateLocalPlayer();
            return;
        }
        ++m_Clicks;
        GameCenterBinding.ReportScore(m_Clicks * 100, leaderboard);
        GameCenterBinding.ReportAchievement(achievement, 100.0f);
        GameCenterBinding.ShowLeaderboardWithTimeScope(LeaderboardTimeScope.AllTime);
    }

    void Authenticated()
    {
        Debug.LogDiagnostic("Scoreboard showcase: signed in as " + GameCenterBinding.PlayerAlias());
    }

    void Failed(string error)
    {
        Debug.LogDiagnostic("Scoreboard showcase: could not sign in: " + error);
    }

    void Reported(string what)
    {
        Debug.LogDiagnostic("Scoreboard showcase: reported " + what);
    }
}
