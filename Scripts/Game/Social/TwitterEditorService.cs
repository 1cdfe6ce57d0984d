using QuarnEngine;

// The chatter service in the editor: a login succeeds at once with a fixed
// user name; posts are only logged.
public class TwitterEditorService : TwitterService
{
    public const string TwitterEditorUserName = Literals.TwitterEditorUserName;

    string userName = "";
    internal bool initialized;
    bool loggedIn;

    public override void Init()
    {
        initialized = true;
    }

    protected override void PlatformLogin()
    {
        loggedIn = true;
        userName = TwitterEditorUserName;
        OnLoginFinished(true);
    }

    protected override void PlatformLogout()
    {
        loggedIn = false;
        userName = "";
    }

    protected override void PostStatus(string status)
    {
        Debug.Log("Chatter (editor): " + status);
    }

    public override bool IsLoggedIn()
    {
        return loggedIn;
    }

    public override string GetUserName()
    {
        return userName;
    }
}
