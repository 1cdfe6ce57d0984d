using System.Collections.Generic;
using QuarnEngine;

// A login's completion step: it runs once when the attempt ends, whatever the outcome.
public delegate void LoginCallback();

// One known Facebook user: the player or a friend.
public class FacebookUser
{
    public string id;
    public string name;
    public string picture;
    public bool isCurrentUser;
}

// The game's one Facebook interface, whatever runs underneath. Until a
// client is in place the live service is one that never connects: a login
// ends at once without success and a post sends nothing.
public abstract class FacebookService : MonoBehaviour
{
    public const string FacebookLoginFlagKey = "FacebookLoggedIn";
    public const string FacebookOfflineObjectName = "FacebookService";

    public static FacebookService Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = ToolkitUtils.CreateObject<FacebookOffline>(FacebookOfflineObjectName);
            return s_Instance;
        }
        set { s_Instance = value; }
    }

    static FacebookService s_Instance;

    [System.NonSerialized] public List<FacebookUser> users;
    [System.NonSerialized] public FacebookUser[] noUsers = new FacebookUser[0];
    [System.NonSerialized] public LoginCallback loginCallback;
    [System.NonSerialized] public int currentUserIndex = -1;

    protected abstract void GraphRequest(string path, string method, Dictionary<string, string> parameters);
    protected abstract void PlatformLogout();
    protected abstract void PlatformLogin(bool silent);
    protected abstract void FetchUserData(LoginCallback done);
    protected abstract void Init(string applicationId);
    public abstract bool IsLoggedIn();

    protected virtual void Awake()
    {
        DontDestroyOnLoad(gameObject);
    }

    public void Login(LoginCallback done)
    {
        loginCallback = done;
        PlatformLogin(false);
    }

    public void LoginIfNeeded(LoginCallback done)
    {
        loginCallback = done;
        if (IsConnected)
        {
            loginCallback = null;
            if (done != null)
                done();
            return;
        }
        PlatformLogin(true);
    }

    public void Logout()
    {
        PlatformLogout();
    }

    public bool HasUserData
    {
        get { return IsLoggedIn() && users != null && users.Count > 0; }
    }

    public bool IsConnected
    {
        get { return IsLoggedIn() && HasUserData; }
    }

    public bool NeedsUserData
    {
        get { return IsLoggedIn() && !HasUserData; }
    }

    // Posts to the feed; callers check IsConnected first.
    public virtual void Post(string a1, string a2, string a3, string a4, string a5, string a6, string a7)
    {
    }

    public void AddUser(bool isCurrent, string id, string name, string picture)
    {
        if (users == null)
            users = new List<FacebookUser>();
        FacebookUser user = new FacebookUser();
        user.id = id;
        user.name = name;
        user.picture = picture;
        user.isCurrentUser = isCurrent;
        if (isCurrent)
            currentUserIndex = users.Count;
        users.Add(user);
    }

    // Called by every implementation when its platform login ends.
    protected void OnLoginResult(bool success)
    {
        if (success)
        {
            FetchUserData(null);
            return;
        }
        LoginCallback done = loginCallback;
        loginCallback = null;
        PlayerPrefs.SetInt(FacebookLoginFlagKey, 0);
        if (done != null)
            done();
    }
}

// The service while no Facebook client runs here: never logged in.
public class FacebookOffline : FacebookService
{
    protected override void GraphRequest(string path, string method, Dictionary<string, string> parameters)
    {
    }

    protected override void PlatformLogout()
    {
    }

    protected override void PlatformLogin(bool silent)
    {
        OnLoginResult(false);
    }

    protected override void FetchUserData(LoginCallback done)
    {
        if (done != null)
            done();
    }

    protected override void Init(string applicationId)
    {
    }

    public override bool IsLoggedIn()
    {
        return false;
    }
}
