using System.Collections;
using QuarnEngine;

// The showcase's social button: logs in to the friends service (the player and
// friends arrive) and shares a post; then logs in to the chatter service and
// shares there; then logs out of both. Every step is logged. With runOnStart
// the level does it once by itself, so a run without clicks shows it too.
public class SocialShowcase : MonoBehaviour
{
    public bool runOnStart = true;
    public string shareText = "Playing the Quarn showcase";
    public string shareLink = "https://127.0.0.1/quarn";
    bool m_Running;

    void Start()
    {
        SocialNetworkingManager.OnFacebookPostSucceeded += FacebookPosted;
        SocialNetworkingManager.OnFacebookPostDidFail += FacebookPostFailed;
        SocialNetworkingManager.OnTwitterPostSucceeded += TwitterPosted;
        SocialNetworkingManager.OnTwitterPostDidFail += TwitterPostFailed;
        // Without the services' settings (none beside the player) the button
        // stays quiet.
        if (!HasServices())
            return;
        FacebookService.Instance.RestoreLogin();
        if (runOnStart)
            Run();
    }

    static bool HasServices()
    {
        return ServiceSettings.Get("friends") != null || ServiceSettings.Get("chatter") != null;
    }

    void OnDestroy()
    {
        SocialNetworkingManager.OnFacebookPostSucceeded -= FacebookPosted;
        SocialNetworkingManager.OnFacebookPostDidFail -= FacebookPostFailed;
        SocialNetworkingManager.OnTwitterPostSucceeded -= TwitterPosted;
        SocialNetworkingManager.OnTwitterPostDidFail -= TwitterPostFailed;
    }

    // The button's click.
    public void Run()
    {
        if (m_Running || !HasServices())
            return;
        m_Running = true;
        Debug.LogDiagnostic("Social showcase: logging in to the friends service");
        FacebookService.Instance.Login(FacebookLoginEnded);
    }

    void FacebookLoginEnded()
    {
        FacebookService facebook = FacebookService.Instance;
        if (!facebook.IsConnected())
        {
            Debug.LogDiagnostic("Social showcase: no friends login");
            StartTwitter();
            return;
        }
        FacebookUser me = facebook.CurrentUser();
        Debug.LogDiagnostic("Social showcase: friends user " + (me != null ? me.name : "(none)") + " with " + (facebook.GetUsers().Length - 1) + " friends");
        facebook.Post("me", "Quarn", shareText, shareLink, "", null, "");
    }

    void FacebookPosted()
    {
        if (!m_Running)
            return;
        Debug.LogDiagnostic("Social showcase: shared with friends");
        StartTwitter();
    }

    void FacebookPostFailed(string error)
    {
        if (!m_Running)
            return;
        Debug.LogDiagnostic("Social showcase: the friends share failed: " + error);
        StartTwitter();
    }

    void StartTwitter()
    {
        Debug.LogDiagnostic("Social showcase: logging in to the chatter service");
        TwitterService.Instance.Login(TwitterLoginEnded);
    }

    void TwitterLoginEnded()
    {
        // The level may have gone while the login ran.
        if (this == null)
            return;
        TwitterService twitter = TwitterService.Instance;
        if (!twitter.IsLoggedIn())
        {
            Debug.LogDiagnostic("Social showcase: no chatter login");
            StartCoroutine(LogOutOfFacebook());
            return;
        }
        Debug.LogDiagnostic("Social showcase: chatter user " + twitter.GetUserName());
        twitter.Post(shareText + " " + shareLink);
    }

    void TwitterPosted()
    {
        EndTwitter("Social showcase: shared on chatter");
    }

    void TwitterPostFailed(string error)
    {
        EndTwitter("Social showcase: the chatter share failed: " + error);
    }

    void EndTwitter(string line)
    {
        if (this == null || !m_Running)
            return;
        Debug.LogDiagnostic(line);
        TwitterService.Instance.Logout();
        StartCoroutine(LogOutOfFacebook());
    }

    // The friends login started the best-score provider's download of the
    // player's own score; a logout before it ends would leave it without a
    // player, so the showcase lets it end first (a few seconds at most).
    IEnumerator LogOutOfFacebook()
    {
        float giveUp = Time.realtimeSinceStartup + 10.0f;
        while (GameObject.Find(FacebookHighscoreProvider.FacebookScoreHostName) != null && Time.realtimeSinceStartup < giveUp)
            yield return null;
        FacebookService facebook = FacebookService.Instance;
        if (facebook.IsLoggedIn())
            facebook.Logout();
        Debug.LogDiagnostic("Social showcase: logged out of both");
        m_Running = false;
    }
}
