using System.Collections.Generic;
using QuarnEngine;

public delegate void SocialErrorHandler(string error);
public delegate void SocialStringHandler(string text);
public delegate void SocialListHandler(List<object> list);
public delegate void SocialObjectHandler(object value);
public delegate void SocialHandler();

// The receiver of the friends and chatter clients' answers: each answer is
// posted to the object "SocialNetworkingManager" with the method named as the
// answer, and raises the matching static event on the main thread. The JSON
// answers are decoded only when their event has a subscriber; one of the
// wrong kind throws the runtime's cast error (the engine logs it) and raises
// nothing.
//
// The events are class-wide and outlive receivers and level loads;
// subscribing and unsubscribing take one lock for the class, raising none.
public class SocialNetworkingManager : MonoBehaviour
{
    // The member of the friend-list answer that holds the friends.
    public const string FriendListKey = Literals.FriendListKey;

    static readonly object s_Lock = new object();

    static SocialHandler s_TwitterLoginSucceeded;
    public static event SocialHandler OnTwitterLoginSucceeded
    {
        add { lock (s_Lock) s_TwitterLoginSucceeded += value; }
        remove { lock (s_Lock) s_TwitterLoginSucceeded -= value; }
    }

    static SocialErrorHandler s_TwitterLoginDidFail;
    public static event SocialErrorHandler OnTwitterLoginDidFail
    {
        add { lock (s_Lock) s_TwitterLoginDidFail += value; }
        remove { lock (s_Lock) s_TwitterLoginDidFail -= value; }
    }

    static SocialHandler s_TwitterPostSucceeded;
    public static event SocialHandler OnTwitterPostSucceeded
    {
        add { lock (s_Lock) s_TwitterPostSucceeded += value; }
        remove { lock (s_Lock) s_TwitterPostSucceeded -= value; }
    }

    static SocialErrorHandler s_TwitterPostDidFail;
    public static event SocialErrorHandler OnTwitterPostDidFail
    {
        add { lock (s_Lock) s_TwitterPostDidFail += value; }
        remove { lock (s_Lock) s_TwitterPostDidFail -= value; }
    }

    static SocialListHandler s_TwitterHomeTimelineDidFinish;
    public static event SocialListHandler OnTwitterHomeTimelineDidFinish
    {
        add { lock (s_Lock) s_TwitterHomeTimelineDidFinish += value; }
        remove { lock (s_Lock) s_TwitterHomeTimelineDidFinish -= value; }
    }

    static SocialErrorHandler s_TwitterHomeTimelineDidFail;
    public static event SocialErrorHandler OnTwitterHomeTimelineDidFail
    {
        add { lock (s_Lock) s_TwitterHomeTimelineDidFail += value; }
        remove { lock (s_Lock) s_TwitterHomeTimelineDidFail -= value; }
    }

    static SocialHandler s_FacebookLoginSucceeded;
    public static event SocialHandler OnFacebookLoginSucceeded
    {
        add { lock (s_Lock) s_FacebookLoginSucceeded += value; }
        remove { lock (s_Lock) s_FacebookLoginSucceeded -= value; }
    }

    static SocialErrorHandler s_FacebookLoginDidFail;
    public static event SocialErrorHandler OnFacebookLoginDidFail
    {
        add { lock (s_Lock) s_FacebookLoginDidFail += value; }
        remove { lock (s_Lock) s_FacebookLoginDidFail -= value; }
    }

    static SocialStringHandler s_FacebookDidReceiveUsername;
    public static event SocialStringHandler OnFacebookDidReceiveUsername
    {
        add { lock (s_Lock) s_FacebookDidReceiveUsername += value; }
        remove { lock (s_Lock) s_FacebookDidReceiveUsername -= value; }
    }

    static SocialErrorHandler s_FacebookUsernameRequestDidFail;
    public static event SocialErrorHandler OnFacebookUsernameRequestDidFail
    {
        add { lock (s_Lock) s_FacebookUsernameRequestDidFail += value; }
        remove { lock (s_Lock) s_FacebookUsernameRequestDidFail -= value; }
    }

    static SocialHandler s_FacebookPostSucceeded;
    public static event SocialHandler OnFacebookPostSucceeded
    {
        add { lock (s_Lock) s_FacebookPostSucceeded += value; }
        remove { lock (s_Lock) s_FacebookPostSucceeded -= value; }
    }

    static SocialErrorHandler s_FacebookPostDidFail;
    public static event SocialErrorHandler OnFacebookPostDidFail
    {
        add { lock (s_Lock) s_FacebookPostDidFail += value; }
        remove { lock (s_Lock) s_FacebookPostDidFail -= value; }
    }

    static SocialListHandler s_FacebookDidReceiveFriends;
    public static event SocialListHandler OnFacebookDidReceiveFriends
    {
        add { lock (s_Lock) s_FacebookDidReceiveFriends += value; }
        remove { lock (s_Lock) s_FacebookDidReceiveFriends -= value; }
    }

    static SocialErrorHandler s_FacebookFriendRequestDidFail;
    public static event SocialErrorHandler OnFacebookFriendRequestDidFail
    {
        add { lock (s_Lock) s_FacebookFriendRequestDidFail += value; }
        remove { lock (s_Lock) s_FacebookFriendRequestDidFail -= value; }
    }

    static SocialHandler s_FacebookDialogDidComplete;
    public static event SocialHandler OnFacebookDialogDidComplete
    {
        add { lock (s_Lock) s_FacebookDialogDidComplete += value; }
        remove { lock (s_Lock) s_FacebookDialogDidComplete -= value; }
    }

    static SocialErrorHandler s_FacebookDialogDidFailWithError;
    public static event SocialErrorHandler OnFacebookDialogDidFailWithError
    {
        add { lock (s_Lock) s_FacebookDialogDidFailWithError += value; }
        remove { lock (s_Lock) s_FacebookDialogDidFailWithError -= value; }
    }

    static SocialHandler s_FacebookDialogDidNotComplete;
    public static event SocialHandler OnFacebookDialogDidNotComplete
    {
        add { lock (s_Lock) s_FacebookDialogDidNotComplete += value; }
        remove { lock (s_Lock) s_FacebookDialogDidNotComplete -= value; }
    }

    static SocialObjectHandler s_FacebookDidReceiveCustomRequest;
    public static event SocialObjectHandler OnFacebookDidReceiveCustomRequest
    {
        add { lock (s_Lock) s_FacebookDidReceiveCustomRequest += value; }
        remove { lock (s_Lock) s_FacebookDidReceiveCustomRequest -= value; }
    }

    static SocialErrorHandler s_FacebookCustomRequestDidFail;
    public static event SocialErrorHandler OnFacebookCustomRequestDidFail
    {
        add { lock (s_Lock) s_FacebookCustomRequestDidFail += value; }
        remove { lock (s_Lock) s_FacebookCustomRequestDidFail -= value; }
    }

    void Awake()
    {
        gameObject.name = GetType().Name;
        DontDestroyOnLoad(gameObject);
    }

    public void twitterLoginSucceeded(string ignored)
    {
        SocialHandler handlers = s_TwitterLoginSucceeded;
        if (handlers != null)
            handlers();
    }

    public void twitterLoginDidFail(string text)
    {
        SocialErrorHandler handlers = s_TwitterLoginDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void twitterPostSucceeded(string ignored)
    {
        SocialHandler handlers = s_TwitterPostSucceeded;
        if (handlers != null)
            handlers();
    }

    public void twitterPostDidFail(string text)
    {
        SocialErrorHandler handlers = s_TwitterPostDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void twitterHomeTimelineDidFail(string text)
    {
        SocialErrorHandler handlers = s_TwitterHomeTimelineDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void twitterHomeTimelineDidFinish(string json)
    {
        SocialListHandler handlers = s_TwitterHomeTimelineDidFinish;
        if (handlers == null)
            return;
        // A list or nothing; any other value is a cast error.
        List<object> list = (List<object>)PluginJson.Decode(json);
        handlers(list);
    }

    public void facebookLoginSucceeded(string ignored)
    {
        SocialHandler handlers = s_FacebookLoginSucceeded;
        if (handlers != null)
            handlers();
    }

    public void facebookLoginDidFail(string text)
    {
        SocialErrorHandler handlers = s_FacebookLoginDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void facebookDidReceiveUsername(string text)
    {
        SocialStringHandler handlers = s_FacebookDidReceiveUsername;
        if (handlers != null)
            handlers(text);
    }

    public void facebookUsernameRequestDidFail(string text)
    {
        SocialErrorHandler handlers = s_FacebookUsernameRequestDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void facebookPostSucceeded(string ignored)
    {
        SocialHandler handlers = s_FacebookPostSucceeded;
        if (handlers != null)
            handlers();
    }

    public void facebookPostDidFail(string text)
    {
        SocialErrorHandler handlers = s_FacebookPostDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void facebookDidReceiveFriends(string json)
    {
        SocialListHandler handlers = s_FacebookDidReceiveFriends;
        if (handlers == null)
            return;
        var answer = (Dictionary<string, object>)PluginJson.Decode(json);
        List<object> friends;
        if (answer.ContainsKey(FriendListKey))
            friends = (List<object>)answer[FriendListKey];
        else
            friends = new List<object>();
        handlers(friends);
    }

    public void facebookFriendRequestDidFail(string text)
    {
        SocialErrorHandler handlers = s_FacebookFriendRequestDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void facebookDialogDidComplete(string ignored)
    {
        SocialHandler handlers = s_FacebookDialogDidComplete;
        if (handlers != null)
            handlers();
    }

    public void facebookDialogDidNotComplete(string ignored)
    {
        SocialHandler handlers = s_FacebookDialogDidNotComplete;
        if (handlers != null)
            handlers();
    }

    public void facebookDialogDidFailWithError(string text)
    {
        SocialErrorHandler handlers = s_FacebookDialogDidFailWithError;
        if (handlers != null)
            handlers(text);
    }

    public void facebookDidReceiveCustomRequest(string json)
    {
        SocialObjectHandler handlers = s_FacebookDidReceiveCustomRequest;
        if (handlers == null)
            return;
        handlers(PluginJson.Decode(json));
    }

    public void facebookCustomRequestDidFail(string text)
    {
        SocialErrorHandler handlers = s_FacebookCustomRequestDidFail;
        if (handlers != null)
            handlers(text);
    }
}
