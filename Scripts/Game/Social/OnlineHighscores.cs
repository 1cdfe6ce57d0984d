using System.Collections.Generic;
using System.Globalization;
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

    // The key that signs the requests; the menu sets it from the service
    // settings at start-up.
    public static string ServiceKey = "";

    // The start-up step: registers the player with the web service once.
    // Nothing to do until the service client is in place.
    public static void RegisterIfNeeded()
    {
    }

    public static void SubmitSimple(string kind, string value1, string value2, string value3)
    {
        Submit(kind, value1, value2, value3, null, null);
    }

    // The web service's score table, "name:score,name:score": names map to
    // scores. Empty items are dropped; an item that is not one name and one
    // score is warned about (and skipped when it has no colon); a score that
    // is not a decimal integer skips its item.
    public static Dictionary<string, int> ParseScoreTable(string text)
    {
        var table = new Dictionary<string, int>();
        if (text == null)
            return table;
        string[] items = text.Split(new[] { ',' }, System.StringSplitOptions.RemoveEmptyEntries);
        for (int i = 0; i < items.Length; i++)
        {
            string[] parts = items[i].Split(':');
            if (parts.Length != 2)
            {
                Debug.LogWarning("Score table item " + i + " is not a name and a score: " + items[i]);
                if (parts.Length < 2)
                    continue;
            }
            int score;
            if (!int.TryParse(parts[1].Trim(), NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite | NumberStyles.AllowLeadingSign,
                              CultureInfo.InvariantCulture, out score))
                continue;
            table[parts[0].Trim()] = score;
        }
        return table;
    }
}
