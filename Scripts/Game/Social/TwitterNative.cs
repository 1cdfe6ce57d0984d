using QuarnEngine;

// The chatter service on the device: the native client through TwitterBinding,
// its answers through SocialNetworkingManager; the login is the client's
// authorization dialog.
public class TwitterNative : TwitterService
{
    bool initialized;

    public override void Init()
    {
        if (initialized)
            return;
        if (FindObjectOfType(typeof(SocialNetworkingManager)) == null)
            ToolkitUtils.CreateObject<SocialNetworkingManager>();
        // The handlers stay for the whole run; those of a service that has
        // been destroyed (a test's) ignore what arrives.
        SocialNetworkingManager.OnTwitterLoginSucceeded += delegate
        {
            if (this == null)
                return;
            Debug.Log("Chatter: logged in as " + TwitterBinding.LoggedInUsername());
            OnLoginFinished(true);
        };
        SocialNetworkingManager.OnTwitterLoginDidFail += delegate(string error)
        {
            if (this == null)
                return;
            Debug.LogError("Chatter: the login failed: " + error);
            OnLoginFinished(false);
        };
        SocialNetworkingManager.OnTwitterPostSucceeded += delegate
        {
            if (this == null)
                return;
            Debug.Log("Chatter: posted");
        };
        SocialNetworkingManager.OnTwitterPostDidFail += delegate(string error)
        {
            if (this == null)
                return;
            Debug.LogError("Chatter: the post failed: " + error);
        };
        TwitterBinding.Init(TwitterConsumerKey, TwitterConsumerSecret);
        initialized = true;
    }

    protected override void PlatformLogin()
    {
        if (TwitterBinding.IsLoggedIn())
            OnLoginFinished(true);
        else
            TwitterBinding.ShowOauthLoginDialog();
    }

    protected override void PlatformLogout()
    {
        TwitterBinding.Logout();
    }

    protected override void PostStatus(string status)
    {
        Debug.Log("Chatter: posting " + status);
        TwitterBinding.PostStatusUpdate(status);
    }

    // Without a kept login the answer is known without asking the client.
    public override bool IsLoggedIn()
    {
        return SocialLoginSummary.ChatterMayBeLoggedIn && TwitterBinding.IsLoggedIn();
    }

    public override string GetUserName()
    {
        return TwitterBinding.IsLoggedIn() ? TwitterBinding.LoggedInUsername() : "";
    }
}
