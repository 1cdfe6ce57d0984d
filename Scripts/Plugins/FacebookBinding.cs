using System.Collections.Generic;
using System.Runtime.InteropServices;
using QuarnEngine;

// The game's only way to reach the friends client. Each operation calls the
// client's entry point on the device and does nothing elsewhere (false, "").
// Answers come later as SocialNetworkingManager's events.
public class FacebookBinding
{
    [DllImport("__Internal")] static extern void _facebookInit(string applicationId);
    [DllImport("__Internal")] static extern bool _facebookIsLoggedIn();
    [DllImport("__Internal")] static extern string _facebookGetFacebookAccessToken();
    [DllImport("__Internal")] static extern void _facebookLogin();
    [DllImport("__Internal")] static extern void _facebookLoginWithRequestedPermissions(string permissions);
    [DllImport("__Internal")] static extern void _facebookLogout();
    [DllImport("__Internal")] static extern void _facebookGetLoggedinUsersName();
    [DllImport("__Internal")] static extern void _facebookPostMessage(string message);
    [DllImport("__Internal")] static extern void _facebookPostMessageWithLink(string message, string link, string linkName);
    [DllImport("__Internal")] static extern void _facebookPostMessageWithLinkAndLinkToImage(string message, string link, string linkName, string imageLink, string caption);
    [DllImport("__Internal")] static extern void _facebookPostImage(string path, string caption);
    [DllImport("__Internal")] static extern void _facebookGetFriends();
    [DllImport("__Internal")] static extern void _facebookShowPostMessageDialog();
    [DllImport("__Internal")] static extern void _facebookShowPostMessageDialogWithMessage(string message);
    [DllImport("__Internal")] static extern void _facebookShowPostMessageDialogWithOptions(string message, string link, string linkName, string imageLink, string caption);
    [DllImport("__Internal")] static extern void _facebookGraphRequest(string graphPath, string httpMethod, string parameters);

    public FacebookBinding()
    {
    }

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    public static void Init(string applicationId)
    {
        if (OnDevice)
            _facebookInit(applicationId);
    }

    // Whether the stored login is still valid.
    public static bool IsLoggedIn()
    {
        return OnDevice && _facebookIsLoggedIn();
    }

    // Null on the device when there is no token.
    public static string GetFacebookAccessToken()
    {
        return OnDevice ? _facebookGetFacebookAccessToken() : "";
    }

    // Asks for the client's default permission ("publish_stream").
    public static void Login()
    {
        if (OnDevice)
            _facebookLogin();
    }

    // On the device a null array throws before anything is sent. While a
    // valid login exists the client answers success at once.
    public static void LoginWithRequestedPermissions(string[] permissions)
    {
        if (OnDevice)
            _facebookLoginWithRequestedPermissions(string.Join(",", permissions));
    }

    public static void Logout()
    {
        if (OnDevice)
            _facebookLogout();
    }

    // Answered twice: the user name, then the whole answer as a custom request.
    public static void GetLoggedinUsersName()
    {
        if (OnDevice)
            _facebookGetLoggedinUsersName();
    }

    public static void PostMessage(string message)
    {
        if (OnDevice)
            _facebookPostMessage(message);
    }

    public static void PostMessageWithLink(string message, string link, string linkName)
    {
        if (OnDevice)
            _facebookPostMessageWithLink(message, link ?? "", linkName ?? "");
    }

    public static void PostMessageWithLinkAndLinkToImage(string message, string link, string linkName, string imageLink, string caption)
    {
        if (OnDevice)
            _facebookPostMessageWithLinkAndLinkToImage(message, link ?? "", linkName ?? "", imageLink ?? "", caption ?? "");
    }

    // A path that names no file is dropped by the client, unanswered.
    public static void PostImage(string path, string caption)
    {
        if (OnDevice)
            _facebookPostImage(path, caption);
    }

    public static void GetFriends()
    {
        if (OnDevice)
            _facebookGetFriends();
    }

    // The publish dialog: completed, not completed or failed. It does not
    // pause the player.
    public static void ShowPostMessageDialog()
    {
        if (OnDevice)
            _facebookShowPostMessageDialog();
    }

    public static void ShowPostMessageDialogWithMessage(string message)
    {
        if (OnDevice)
            _facebookShowPostMessageDialogWithMessage(message);
    }

    public static void ShowPostMessageDialogWithOptions(string message, string link, string linkName, string imageLink, string caption)
    {
        if (OnDevice)
            _facebookShowPostMessageDialogWithOptions(message, link, linkName, imageLink, caption);
    }

    // Answered by path: "me/friends" with the friend pair, "me" with the
    // user-name pair, "me/feed" with the post pair, any other with the
    // custom-request pair. A table the codec cannot encode sends nothing.
    public static void GraphRequest(string graphPath, string httpMethod, Dictionary<string, object> parameters)
    {
        if (!OnDevice)
            return;
        string json = PluginJson.Encode(parameters);
        if (json == null)
            return;
        _facebookGraphRequest(graphPath, httpMethod, json);
    }
}
