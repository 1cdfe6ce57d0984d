using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// The player's score on the game's web service under their friends
// identity. It lives in memory only and is fetched again after every login.
public class FacebookHighscoreProvider : IHighscoreProvider
{
    public const string FacebookProviderName = Literals.FacebookProviderName;
    public const string FacebookDefaultPlayerName = Literals.FacebookDefaultPlayerName;
    public const string FacebookScoreHostName = Literals.FacebookScoreHostName;

    public int bestScore;
    public bool enabled;

    // Asking makes no service: one made now would not be connected, and
    // making it (its client, its receiver) waits for the screen that logs in.
    static bool Connected()
    {
        FacebookService service = FacebookService.Existing;
        return service != null && service.IsConnected();
    }

    public int GetBestScore()
    {
        return Connected() ? bestScore : 0;
    }

    public string GetPlayerName()
    {
        if (Connected())
        {
            FacebookUser user = FacebookService.Instance.CurrentUser();
            if (user != null)
                return user.name;
        }
        return FacebookDefaultPlayerName;
    }

    public string GetProviderName()
    {
        return FacebookProviderName;
    }

    public void SubmitScore(int score)
    {
        // The web service learns the score through the online upload.
    }

    // Its manager enables it as it wakes and again each time it is enabled:
    // the listeners are registered once, or every login would fetch the
    // score once per registration.
    bool m_Listening;

    public void Enable()
    {
        if (!m_Listening)
        {
            m_Listening = true;
            EventDispatcher.AddListenerWhenLive(GameEvents.FacebookUserLoaded, OnUserLoaded);
            EventDispatcher.AddListenerWhenLive(GameEvents.FacebookLoggedOut, OnLoggedOut);
            EventDispatcher.AddListenerWhenLive(GameEvents.FriendScoreReceived, OnFriendScore);
            EventDispatcher.AddListenerWhenLive(GameEvents.HighscoreReceived, OnOwnScore);
        }
        if (!enabled)
        {
            enabled = true;
            if (Connected())
                OnUserLoaded(GameEvents.FacebookUserLoaded, null);
        }
    }

    public void Disable()
    {
        enabled = false;
    }

    void OnUserLoaded(string eventName, object data)
    {
        CoroutineHost runner = ToolkitUtils.CreateObject<CoroutineHost>(FacebookScoreHostName);
        runner.StartCoroutine(DownloadOwnScore(runner.gameObject));
    }

    IEnumerator DownloadOwnScore(GameObject host)
    {
        string userId = FacebookService.Instance.CurrentUserId();
        var request = new WWW(FacebookWeb.FriendScoresUrl + userId);
        while (!request.isDone)
            yield return null;
        if (!Connected())
            Debug.LogError("Friends high score: logged out while the score was loading");
        if (string.IsNullOrEmpty(request.error))
        {
            Dictionary<string, int> table = OnlineHighscores.ParseScoreTable(request.text);
            // The user as they are now: after a logout (or another login) the
            // score that arrives is not theirs.
            string currentId = FacebookService.Instance.CurrentUserId();
            int score;
            if (!string.IsNullOrEmpty(currentId) && table.TryGetValue(currentId, out score))
            {
                Debug.Log("Friends high score: loaded " + score);
                if (score > bestScore)
                    bestScore = score;
            }
        }
        else
        {
            Debug.LogError("Friends high score: download failed: " + request.error);
        }
        Object.Destroy(host);
    }

    void OnLoggedOut(string eventName, object data)
    {
        bestScore = 0;
    }

    void OnFriendScore(string eventName, object data)
    {
        Debug.Log("Friends high score: friend score received");
        if (!(data is KeyValuePair<string, int>))
            return;
        var pair = (KeyValuePair<string, int>)data;
        FacebookService service = FacebookService.Instance;
        if (service != null && pair.Key == service.CurrentUserId() && pair.Value > bestScore)
            bestScore = pair.Value;
    }

    void OnOwnScore(string eventName, object data)
    {
        if (!(data is int))
        {
            Debug.LogError("Friends high score: " + eventName + " came without a score");
            return;
        }
        int score = (int)data;
        if (score > bestScore)
            bestScore = score;
    }
}
