// One place the player's best score is kept. The manager asks every provider
// and shows the best one, so a provider that knows nothing answers 0.
public interface IHighscoreProvider
{
    int GetBestScore();
    string GetPlayerName();
    string GetProviderName();
    void SubmitScore(int score);
    // Starts and stops listening to the provider's own sources.
    void Enable();
    void Disable();
}
