using QuarnEngine;

public delegate void RequestCallback(bool success, string state);

// Records for the game's web service. Until the service client is in place
// every post answers failure, so whatever waits for a confirmed post (the
// first-run report) is sent again later rather than marked as sent.
public static class OnlineHighscores
{
    public static void Submit(string kind, string value1, string value2, string value3, RequestCallback done, string state)
    {
        if (done != null)
            done(false, state);
    }

    // Uploads a score; shared marks one the player has just shared. The web
    // service's client is not in place yet, so nothing goes out.
    public static void RequestScores(int score, bool shared)
    {
    }

    public static void SubmitSimple(string kind, string value1, string value2, string value3)
    {
        Submit(kind, value1, value2, value3, null, null);
    }
}
