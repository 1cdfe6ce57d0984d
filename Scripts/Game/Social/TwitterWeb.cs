using System.Collections;
using QuarnEngine;

// The chatter service in a build hosted by a web page: the game's web service
// keeps the account linked to the player's friends identifier, answers the
// login with "user=NAME" (or an error text) and posts for it.
public class TwitterWeb : TwitterService
{
    public const string TwitterWebErrorPrefix = Literals.TwitterWebErrorPrefix;
    public const string TwitterWebUserKey = Literals.TwitterWebUserKey;
    public const string TwitterWebPostParam = Literals.TwitterWebPostParam;

    public static string TwitterWebLoginUrl
    {
        get { return ServiceSettings.GetUrl("chatter", "webLoginUrl"); }
    }

    public static string TwitterWebPostUrl
    {
        get { return ServiceSettings.GetUrl("chatter", "webPostUrl"); }
    }

    string userName = "";
    internal bool initialized;
    bool loggedIn;

    public override void Init()
    {
        initialized = true;
    }

    public override bool IsLoggedIn()
    {
        return loggedIn;
    }

    public override string GetUserName()
    {
        return userName;
    }

    protected override void PlatformLogout()
    {
        loggedIn = false;
        userName = "";
    }

    protected override void PlatformLogin()
    {
        userName = "";
        StartCoroutine(LoginRoutine());
    }

    IEnumerator LoginRoutine()
    {
        Debug.Log("Chatter (web): asking for the linked account");
        yield return new WaitForSeconds(1.0f);
        var request = new WWW(TwitterWebLoginUrl + FacebookService.Instance.CurrentUserId());
        yield return request;
        loggedIn = false;
        userName = "";
        if (request.error != null)
            Debug.LogError("Chatter (web): the login request failed: " + request.error);
        else
        {
            string text = request.text;
            if (text.StartsWith(TwitterWebErrorPrefix))
                Debug.LogError("Chatter (web): " + text);
            else
            {
                string[] parts = text.Split('=');
                if (parts.Length != 2)
                    Debug.LogError("Chatter (web): an answer of " + parts.Length + " parts: " + text);
                else if (parts[0] == TwitterWebUserKey)
                {
                    loggedIn = true;
                    userName = parts[1];
                    Debug.Log("Chatter (web): logged in as " + userName);
                }
                else
                    Debug.LogError("Chatter (web): an unknown answer: " + text);
            }
        }
        OnLoginFinished(loggedIn);
    }

    protected override void PostStatus(string status)
    {
        Debug.Log("Chatter (web): posting " + status);
        StartCoroutine(PostRoutine(status));
    }

    IEnumerator PostRoutine(string status)
    {
        var request = new WWW(TwitterWebPostUrl + FacebookService.Instance.CurrentUserId() + TwitterWebPostParam + WWW.EscapeURL(status));
        yield return request;
        if (request.error == null)
            Debug.Log("Chatter (web): " + request.text);
        else
            Debug.LogError("Chatter (web): the post failed: " + request.error);
    }
}
