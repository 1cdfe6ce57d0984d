using QuarnEngine;

// A Twitter login's completion step; IsLoggedIn tells the outcome.
public delegate void TwitterLoginCallback();

// The game's one Twitter interface. Until a client is in place the live
// service never logs in: a login ends at once without success and a post
// sends nothing.
public abstract class TwitterService : MonoBehaviour
{
    static TwitterService s_Instance;

    [System.NonSerialized] public TwitterLoginCallback loginCallback;

    public static TwitterService Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = ToolkitUtils.CreateObject<TwitterOffline>();
            return s_Instance;
        }
        set { s_Instance = value; }
    }

    public abstract string GetUserName();
    public abstract bool IsLoggedIn();
    protected abstract void PostStatus(string status);
    protected abstract void PlatformLogout();
    protected abstract void PlatformLogin();
    protected abstract void Init();

    protected virtual void Awake()
    {
        DontDestroyOnLoad(gameObject);
    }

    public void Login(TwitterLoginCallback done)
    {
        if (IsLoggedIn())
        {
            loginCallback = null;
            if (done != null)
                done();
            return;
        }
        loginCallback = done;
        PlatformLogin();
    }

    public void Logout()
    {
        PlatformLogout();
    }

    // True when the text went out; nothing is sent without a login.
    public bool Post(string text)
    {
        if (!IsLoggedIn())
            return false;
        PostStatus(text);
        return true;
    }

    protected void OnLoginFinished(bool success)
    {
        TwitterLoginCallback done = loginCallback;
        loginCallback = null;
        if (done != null)
            done();
    }
}

// The service while no Twitter client runs here: never logged in.
public class TwitterOffline : TwitterService
{
    public override string GetUserName()
    {
        return "";
    }

    public override bool IsLoggedIn()
    {
        return false;
    }

    protected override void PostStatus(string status)
    {
    }

    protected override void PlatformLogout()
    {
    }

    protected override void PlatformLogin()
    {
        OnLoginFinished(false);
    }

    protected override void Init()
    {
    }
}
