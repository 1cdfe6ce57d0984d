using QuarnEngine;

// The device's own best score, kept in the player preferences.
public class LocalHighscoreProvider : IHighscoreProvider
{
    public const string LocalBestScoreKey = Literals.LocalBestScoreKey;
    public const string LocalPlayerName = Literals.LocalPlayerName;
    public const string LocalProviderName = Literals.LocalProviderName;

    // Two copies of the game on one device keep the better best.
    static LocalHighscoreProvider()
    {
        PlayerPrefs.MergeKeys(LocalBestScoreKey, "higher");
    }

    public int GetBestScore()
    {
        return PlayerPrefs.GetInt(LocalBestScoreKey, 0);
    }

    public string GetPlayerName()
    {
        return LocalPlayerName;
    }

    public string GetProviderName()
    {
        return LocalProviderName;
    }

    public void SubmitScore(int score)
    {
        int best = GetBestScore();
        if (best < score)
        {
            PlayerPrefs.SetInt(LocalBestScoreKey, score);
            Debug.Log("Local high score: new best " + score);
        }
        Debug.Log("Local high score: submitted " + score + ", best " + GetBestScore());
    }

    public void Enable()
    {
    }

    public void Disable()
    {
    }
}
