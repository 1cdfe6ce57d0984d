using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// The friends service on the device: the native client through
// FacebookBinding, its answers through SocialNetworkingManager, and the user
// list from a query to the graph service carrying the client's token.
public class FacebookNative : FacebookService
{
    public const string FacebookPermission1 = Literals.FacebookPermission1;
    public const string FacebookPermission2 = Literals.FacebookPermission2;
    public const string NativeFriendsQuery = Literals.NativeFriendsQuery;
    public const string NativeQueryParam = Literals.NativeQueryParam;
    public const string NativeQuerySuffix = Literals.NativeQuerySuffix;

    // The query address, ending where the token goes (a service setting).
    public static string NativeQueryUrl
    {
        get { return ServiceSettings.GetUrl("friends", "queryUrl"); }
    }

    bool initialized;

    public override void Init(string applicationId)
    {
        if (initialized)
            return;
        if (FindObjectOfType(typeof(SocialNetworkingManager)) == null)
            ToolkitUtils.CreateObject<SocialNetworkingManager>();
        // The handlers stay for the whole run; those of a service that has
        // been destroyed (a test's) ignore what arrives.
        SocialNetworkingManager.OnFacebookLoginSucceeded += delegate
        {
            if (this == null)
                return;
            Debug.Log("Friends: the client logged in");
            OnLoginResult(true);
        };
        SocialNetworkingManager.OnFacebookLoginDidFail += delegate(string error)
        {
            if (this == null)
                return;
            Debug.Log("Friends: the client's login failed: " + error);
            OnLoginResult(false);
        };
        SocialNetworkingManager.OnFacebookDialogDidFailWithError += delegate(string error)
        {
            if (this == null)
                return;
            Debug.Log("Friends: the dialog failed: " + error);
            OnLoginResult(false);
        };
        SocialNetworkingManager.OnFacebookDialogDidNotComplete += delegate
        {
            if (this == null)
                return;
            Debug.Log("Friends: the dialog did not complete");
            OnLoginResult(false);
        };
        // Nobody waits for a feed post's answer; a failure is logged, as a
        // failed score upload is.
        SocialNetworkingManager.OnFacebookPostDidFail += delegate(string error)
        {
            if (this == null)
                return;
            Debug.LogError("Friends: the feed post failed: " + error);
        };
        SocialNetworkingManager.OnFacebookDialogDidComplete += delegate
        {
            if (this == null)
                return;
            Debug.Log("Friends: the dialog completed");
        };
        FacebookBinding.Init(applicationId);
        initialized = true;
    }

    // Without a kept token the answer is known without asking the client.
    public override bool IsLoggedIn()
    {
        return SocialLoginSummary.FriendsMayBeLoggedIn && FacebookBinding.IsLoggedIn();
    }

    protected override void PlatformLogin(bool silent)
    {
        if (silent && FacebookBinding.IsLoggedIn())
            OnLoginResult(true);
        else
            FacebookBinding.LoginWithRequestedPermissions(new[] { FacebookPermission1, FacebookPermission2 });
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
        FacebookBinding.GraphRequest(path, method, table);
    }

    protected override void FetchUserData(LoginCallback done)
    {
        StartCoroutine(FetchUserDataRoutine(done));
    }

    IEnumerator FetchUserDataRoutine(LoginCallback done)
    {
        string query = WWW.EscapeURL(NativeFriendsQuery);
        string token = System.Uri.EscapeDataString(FacebookBinding.GetFacebookAccessToken() ?? "");
        var request = new WWW(NativeQueryUrl + token + NativeQueryParam + query + NativeQuerySuffix);
        yield return request;
        ClearUsers();
        if (request.error == null)
            ParseUsers(request.text);
        else
            Debug.Log("Friends: the user list request failed: " + request.error);
        if (done != null)
            done();
    }

    public void ParseUsers(string text)
    {
        ParseUserRows(text, false);
    }
}
