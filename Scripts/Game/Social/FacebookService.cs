using System.Collections.Generic;
using QuarnEngine;

// A completion step: runs once when a login attempt has ended, whatever the
// outcome (callers read the service's state inside it).
public delegate void LoginCallback();

// One user of the friends service the game knows: the player or a friend.
public class FacebookUser
{
    public string id;
    public string name;
    // Address of the user's picture.
    public string picture;
    // Set only by FacebookService.AddUser.
    public bool isCurrentUser;

    public FacebookUser(string id, string name, string picture)
    {
        this.id = id;
        this.name = name;
        this.picture = picture;
    }
}

// The game's one friends interface, whatever runs underneath: the native
// client on the device, a fixed test account in the editor, the hosting page
// in a web build. Login is remembered across runs (FacebookLoginFlagKey);
// FacebookUserLoaded and FacebookLoggedOut go out on the event bus.
//
// Main thread only. Each completion step given to Login or LoginIfNeeded
// runs exactly once.
public abstract class FacebookService : MonoBehaviour
{
    public const string FacebookLoginFlagKey = Literals.FacebookLoginFlagKey;
    public const string FacebookEditorObjectName = Literals.FacebookEditorObjectName;
    public const string FacebookDeviceObjectName = Literals.FacebookDeviceObjectName;
    public const string UserIdListSeparator = Literals.UserIdListSeparator;
    public const string PostPathPrefix = Literals.PostPathPrefix;
    public const string PostPathSuffix = Literals.PostPathSuffix;
    public const string PostMethod = Literals.PostMethod;
    public const string FacebookNameKey = Literals.FacebookNameKey;
    public const string PostKey3 = Literals.PostKey3;
    public const string PostKey4 = Literals.PostKey4;
    public const string PostKey5 = Literals.PostKey5;
    public const string PostKey6 = Literals.PostKey6;
    public const string PostKey7 = Literals.PostKey7;
    // The row keys of a user list: a row whose FacebookPostArg1 value is its
    // own identifier is the logged-in player.
    public const string FacebookPostArg1 = Literals.FacebookPostArg1;
    public const string FacebookUserIdKey = Literals.FacebookUserIdKey;
    public const string FacebookPictureKey = Literals.FacebookPictureKey;

    // The application identifier: a service setting, never code.
    public static string FacebookAppId
    {
        get { return ServiceSettings.GetString("friends.appId", ""); }
    }

    static FacebookService s_Instance;

    protected List<FacebookUser> users;
    protected FacebookUser[] noUsers;
    protected LoginCallback loginCallback;
    protected int currentUserIndex;

    protected FacebookService()
    {
        noUsers = new FacebookUser[0];
        currentUserIndex = -1;
    }

    // A service made directly (a test, a scene) is the live one until it goes.
    protected virtual void Awake()
    {
        if (s_Instance == null)
            s_Instance = this;
    }

    // The live service without making one: null until something asks for
    // Instance (or a scene or a test makes one). A service made now would have
    // no user yet, so a question about the user needs none made.
    public static FacebookService Existing
    {
        get { return s_Instance; }
    }

    public static FacebookService Instance
    {
        get
        {
            if (s_Instance == null)
            {
                FacebookService service;
                if (Application.isEditor)
                    service = ToolkitUtils.CreateObject<FacebookEditorService>(FacebookEditorObjectName);
                else
                    service = ToolkitUtils.CreateObject<FacebookNative>(FacebookDeviceObjectName);
                s_Instance = service;
                service.Init(FacebookAppId);
                DontDestroyOnLoad(service.gameObject);
            }
            return s_Instance;
        }
    }

    public abstract void GraphRequest(string path, string method, Dictionary<string, string> parameters);
    protected abstract void PlatformLogout();
    protected abstract void PlatformLogin(bool silent);
    protected abstract void FetchUserData(LoginCallback done);
    public abstract void Init(string applicationId);
    public abstract bool IsLoggedIn();

    // The start-up step: a silent login when the last run ended logged in.
    public void RestoreLogin()
    {
        if (PlayerPrefs.GetInt(FacebookLoginFlagKey, 0) != 0)
            PlatformLogin(true);
    }

    public void Login(LoginCallback done)
    {
        ReplaceLoginCallback(done);
        PlatformLogin(false);
    }

    public void LoginIfNeeded(LoginCallback done)
    {
        ReplaceLoginCallback(done);
        if (IsConnected())
            RunLoginCallback();
        else
            PlatformLogin(true);
    }

    // A step still waiting when a newer login starts runs now: its caller
    // learns the outcome so far instead of never hearing back.
    void ReplaceLoginCallback(LoginCallback done)
    {
        RunLoginCallback();
        loginCallback = done;
    }

    void RunLoginCallback()
    {
        LoginCallback step = loginCallback;
        loginCallback = null;
        if (step != null)
            step();
    }

    public void Logout()
    {
        PlayerPrefs.SetInt(FacebookLoginFlagKey, 0);
        PlatformLogout();
        ClearUsers();
        EventDispatcher.Instance.Dispatch(GameEvents.FacebookLoggedOut, null);
    }

    // False when not logged in; otherwise done runs now (data present, no
    // force) or after a fetch.
    public bool RefreshUserData(LoginCallback done, bool force)
    {
        if (!IsLoggedIn())
            return false;
        if (HasUserData() && !force)
        {
            if (done != null)
                done();
        }
        else
            FetchUserData(done);
        return true;
    }

    // Each asks the login once: the menu asks every frame, and on the
    // device that is a call into the platform.
    public bool IsConnected()
    {
        return HasUserData();
    }

    public bool HasUserData()
    {
        return IsLoggedIn() && UsersKnown();
    }

    public bool NeedsUserData()
    {
        return IsLoggedIn() && !UsersKnown();
    }

    // Whether the user list has come, logged in or not.
    public bool UsersKnown()
    {
        return users != null && users.Count > 0;
    }

    public FacebookUser CurrentUser()
    {
        if (!IsLoggedIn() || users == null || currentUserIndex < 0 || currentUserIndex >= users.Count)
            return null;
        return users[currentUserIndex];
    }

    public string CurrentUserId()
    {
        FacebookUser user = CurrentUser();
        return user != null ? user.id : "";
    }

    public FacebookUser[] GetUsers()
    {
        if (users != null && IsLoggedIn())
            return users.ToArray();
        return noUsers;
    }

    public string JoinUserIds()
    {
        if (!IsLoggedIn() || users == null || users.Count == 0)
            return "";
        var ids = new string[users.Count];
        for (int i = 0; i < users.Count; i++)
            ids[i] = users[i].id;
        return string.Join(UserIdListSeparator, ids);
    }

    // Posts to the feed of a1 ("me" for the player's own). Callers check
    // IsConnected first.
    public void Post(string a1, string a2, string a3, string a4, string a5, string a6, string a7)
    {
        string path = PostPathPrefix + a1 + PostPathSuffix;
        var parameters = new Dictionary<string, string>();
        parameters[FacebookNameKey] = a2;
        parameters[PostKey3] = a3;
        parameters[PostKey4] = a4;
        if (!string.IsNullOrEmpty(a5))
            parameters[PostKey5] = a5;
        if (!string.IsNullOrEmpty(a6))
            parameters[PostKey6] = a6;
        if (!string.IsNullOrEmpty(a7))
            parameters[PostKey7] = a7;
        GraphRequest(path, PostMethod, parameters);
    }

    protected void AddUser(bool isCurrent, string id, string name, string picture)
    {
        if (users == null)
            users = new List<FacebookUser>();
        var user = new FacebookUser(id, name, picture);
        if (isCurrent)
        {
            if (currentUserIndex != -1)
                Debug.LogError("Friends: a second current user in one list: " + id);
            else
            {
                user.isCurrentUser = true;
                currentUserIndex = users.Count;
            }
        }
        users.Add(user);
    }

    protected void ClearUsers()
    {
        currentUserIndex = -1;
        users = null;
    }

    // Every implementation reports here when its platform login ends or is undone.
    protected void OnLoginResult(bool success)
    {
        if (success)
        {
            Debug.Log("Friends: logged in");
            FetchUserData(OnUserDataLoaded);
        }
        else
        {
            RunLoginCallback();
            PlayerPrefs.SetInt(FacebookLoginFlagKey, 0);
        }
    }

    protected void OnUserDataLoaded()
    {
        bool hasData = HasUserData();
        Debug.Log(hasData ? "Friends: user data loaded" : "Friends: no user data");
        if (hasData)
        {
            PlayerPrefs.SetInt(FacebookLoginFlagKey, 1);
            EventDispatcher.Instance.Dispatch(GameEvents.FacebookUserLoaded, null);
        }
        else
            PlatformLogout();
        RunLoginCallback();
    }

    // Reads a user list answer (a JSON list of rows) into users. verbose:
    // the web build's logging of the text, each skipped row and the count.
    protected void ParseUserRows(string text, bool verbose)
    {
        if (verbose)
            Debug.Log("Friends: user list " + text);
        List<object> rows = PluginJson.Decode(text) as List<object>;
        if (rows == null)
        {
            Debug.LogError(verbose ? "Friends: the user list is not a list" : "Friends: the user list is not a list: " + text);
            return;
        }
        foreach (object element in rows)
        {
            var row = element as Dictionary<string, object>;
            if (row == null)
            {
                if (verbose)
                    Debug.Log("Friends: skipped a row that is not a table");
                continue;
            }
            string a = RowText(row, FacebookPostArg1);
            string b = RowText(row, FacebookUserIdKey);
            // A row that names neither is an ordinary user: two empty texts
            // say nothing about who is logged in.
            bool current = a == b && b.Length > 0;
            AddUser(current, b, RowText(row, FacebookNameKey), RowText(row, FacebookPictureKey));
        }
        if (verbose)
            Debug.Log("Friends: " + rows.Count + " rows");
    }

    static string RowText(Dictionary<string, object> row, string key)
    {
        object value;
        if (!row.TryGetValue(key, out value) || value == null)
            return "";
        if (value is double)
            return ((double)value).ToString("G15", System.Globalization.CultureInfo.InvariantCulture);
        if (value is bool)
            return (bool)value ? "True" : "False";
        return value.ToString();
    }
}
