using System.Collections;
using System.Collections.Generic;
using Newtonsoft.Json;
using QuarnEngine;

// The friends service in a build hosted by a web page: the page owns the
// login, the user list comes from the game's web service, and the friends'
// scores go back to the page through one of its functions.
public class FacebookWeb : FacebookService
{
    public const string FacebookWebScoresFunction = Literals.FacebookWebScoresFunction;
    public const string GraphProxyMethodParam = Literals.GraphProxyMethodParam;
    public const string GraphProxyParamsParam = Literals.GraphProxyParamsParam;

    public static string FacebookWebFriendsUrl
    {
        get { return ServiceSettings.GetUrl("friends", "webFriendsUrl"); }
    }

    public static string GraphProxyUrl
    {
        get { return ServiceSettings.GetUrl("friends", "graphProxyUrl"); }
    }

    public static string FriendScoresUrl
    {
        get { return ServiceSettings.GetUrl("friends", "friendScoresUrl"); }
    }

    // One user in the score list handed to the page.
    public class ScoreEntry
    {
        public string userId;
        public string name;
        // The user's picture address.
        public string userValue;
        public int score;
        public bool isPlayer;
    }

    public override bool IsLoggedIn()
    {
        return true;
    }

    public override void Init(string applicationId)
    {
    }

    protected override void PlatformLogin(bool silent)
    {
        OnLoginResult(true);
    }

    protected override void PlatformLogout()
    {
        OnLoginResult(false);
        FacebookBinding.Logout();
    }

    public override void GraphRequest(string path, string method, Dictionary<string, string> parameters)
    {
        var table = new Dictionary<string, object>();
        if (parameters != null)
            foreach (KeyValuePair<string, string> pair in parameters)
                table[pair.Key] = pair.Value;
        StartCoroutine(GraphRequestRoutine(path, method, table));
    }

    IEnumerator GraphRequestRoutine(string path, string method, Dictionary<string, object> table)
    {
        if (table.Count == 0)
        {
            Debug.LogError("Friends (web): a graph request without parameters");
            yield break;
        }
        string json = PluginJson.Encode(table);
        if (json == null)
        {
            Debug.LogError("Friends (web): the graph request's parameters cannot be encoded");
            yield break;
        }
        var request = new WWW(GraphProxyUrl + WWW.EscapeURL(path) + GraphProxyMethodParam + WWW.EscapeURL(method) + GraphProxyParamsParam +
                              WWW.EscapeURL(json));
        yield return request;
        if (request.error == null)
            Debug.Log("Friends (web): graph answer " + request.text);
        else
            Debug.LogError("Friends (web): the graph request failed: " + request.error);
    }

    protected override void FetchUserData(LoginCallback done)
    {
        StartCoroutine(FetchUserDataRoutine(done));
        Debug.Log("Friends (web): fetching the user list");
    }

    IEnumerator FetchUserDataRoutine(LoginCallback done)
    {
        var request = new WWW(FacebookWebFriendsUrl);
        yield return request;
        ClearUsers();
        if (request.error == null)
        {
            Debug.Log("Friends (web): " + request.text);
            ParseUsers(request.text);
            StartCoroutine(LoadFriendScores());
            if (done != null)
            {
                Debug.Log("Friends (web): running the completion step");
                done();
            }
            else
                Debug.Log("Friends (web): no completion step");
        }
        else
        {
            Debug.Log("Friends (web): the user list request failed: " + request.error);
            if (done != null)
                done();
        }
    }

    public void ParseUsers(string text)
    {
        ParseUserRows(text, true);
    }

    IEnumerator LoadFriendScores()
    {
        var entries = new List<ScoreEntry>();
        foreach (FacebookUser user in FacebookService.Instance.GetUsers())
        {
            Debug.Log("Friends (web): score entry for " + user.name);
            entries.Add(new ScoreEntry { userId = user.id, name = user.name, userValue = user.picture, isPlayer = user.isCurrentUser, score = 0 });
        }
        var request = new WWW(FriendScoresUrl + FacebookService.Instance.JoinUserIds());
        yield return request;
        if (!FacebookService.Instance.IsConnected())
        {
            Debug.LogError("Friends (web): the connection was lost before the friends' scores arrived");
            yield break;
        }
        if (request.error != null)
        {
            Debug.LogError("Friends (web): the friends' scores request failed: " + request.error);
            yield break;
        }
        Dictionary<string, int> table = OnlineHighscores.ParseScoreTable(request.text);
        foreach (ScoreEntry entry in entries)
        {
            int score;
            entry.score = table.TryGetValue(entry.userId, out score) ? score : 0;
        }
        entries.Sort(delegate(ScoreEntry x, ScoreEntry y) { return -x.score.CompareTo(y.score); });
        Application.ExternalCall(FacebookWebScoresFunction, JsonConvert.SerializeObject(entries));
    }
}
