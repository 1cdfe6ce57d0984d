using System.Runtime.InteropServices;
using QuarnEngine;

// The game's only way to reach the chatter client; as FacebookBinding: the
// entry point on the device, nothing elsewhere, answers as
// SocialNetworkingManager's events.
public class TwitterBinding
{
    [DllImport("__Internal")] static extern void _twitterInit(string consumerKey, string consumerSecret);
    [DllImport("__Internal")] static extern bool _twitterIsLoggedIn();
    [DllImport("__Internal")] static extern string _twitterLoggedInUsername();
    [DllImport("__Internal")] static extern void _twitterLogin(string userName, string password);
    [DllImport("__Internal")] static extern void _twitterShowOauthLoginDialog();
    [DllImport("__Internal")] static extern void _twitterLogout();
    [DllImport("__Internal")] static extern void _twitterPostStatusUpdate(string status);
    [DllImport("__Internal")] static extern void _twitterGetHomeTimeline();

    public TwitterBinding()
    {
    }

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    public static void Init(string consumerKey, string consumerSecret)
    {
        if (OnDevice)
            _twitterInit(consumerKey, consumerSecret);
    }

    // Whether a login is stored.
    public static bool IsLoggedIn()
    {
        return OnDevice && _twitterIsLoggedIn();
    }

    // Null on the device when nobody is logged in.
    public static string LoggedInUsername()
    {
        return OnDevice ? _twitterLoggedInUsername() : "";
    }

    // Exchanges the pair once for token credentials; the password is not kept.
    public static void Login(string userName, string password)
    {
        if (OnDevice)
            _twitterLogin(userName, password);
    }

    // The authorization dialog; the player is paused while it is up.
    public static void ShowOauthLoginDialog()
    {
        if (OnDevice)
            _twitterShowOauthLoginDialog();
    }

    public static void Logout()
    {
        if (OnDevice)
            _twitterLogout();
    }

    // Without a stored login it fails with "User is not logged in".
    public static void PostStatusUpdate(string status)
    {
        if (OnDevice)
            _twitterPostStatusUpdate(status);
    }

    public static void GetHomeTimeline()
    {
        if (OnDevice)
            _twitterGetHomeTimeline();
    }
}
