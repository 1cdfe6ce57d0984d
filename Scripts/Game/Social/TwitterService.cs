using QuarnEngine;

// A completion step of a chatter login: runs when the attempt ends; callers
// read IsLoggedIn inside it to learn the outcome.
public delegate void TwitterLoginCallback();

// The game's one chatter interface: log in and out, the user name, a status
// post. The native client on the device, a fixed test user in the editor,
// the game's web service in a web build. Main thread only.
public abstract class TwitterService : MonoBehaviour
{
    // The consumer credentials: service settings, never code.
    public static string TwitterConsumerKey
    {
        get { return ServiceSettings.GetString("chatter.consumerKey", ""); }
    }

    public static string TwitterConsumerSecret
    {
        get { return ServiceSettings.GetString("chatter.consumerSecret", ""); }
    }

    static TwitterService s_Instance;

    protected TwitterLoginCallback loginCallback;

    protected virtual void Awake()
    {
        if (s_Instance == null)
            s_Instance = this;
    }

    public static TwitterService Instance
    {
        get
        {
            if (s_Instance == null)
            {
                TwitterService service;
                if (Application.isEditor)
                    service = ToolkitUtils.CreateObject<TwitterEditorService>();
                else
                    service = ToolkitUtils.CreateObject<TwitterNative>();
                s_Instance = service;
                service.Init();
                DontDestroyOnLoad(service.gameObject);
            }
            return s_Instance;
        }
    }

    public abstract string GetUserName();
    public abstract bool IsLoggedIn();
    protected abstract void PostStatus(string status);
    protected abstract void PlatformLogout();
    protected abstract void PlatformLogin();
    public abstract void Init();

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

    // Runs no completion step and raises nothing.
    public void Logout()
    {
        PlatformLogout();
    }

    // False, sending nothing, while logged out.
    public bool Post(string status)
    {
        if (!IsLoggedIn())
            return false;
        PostStatus(status);
        return true;
    }

    protected void OnLoginFinished(bool success)
    {
        TwitterLoginCallback step = loginCallback;
        loginCallback = null;
        if (step != null)
            step();
    }
}
