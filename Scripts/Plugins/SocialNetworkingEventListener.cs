using System.Collections.Generic;
using QuarnEngine;

// Put on a game object, writes one log line for every answer of the friends
// and chatter services while enabled (lists: the label and the number of
// entries).
public class SocialNetworkingEventListener : MonoBehaviour
{
    const string OnTwitterLoginSucceededLabel = "SocialNetworkingManager: TwitterLoginSucceeded";
    const string OnTwitterLoginDidFailLabel = "SocialNetworkingManager: TwitterLoginDidFail";
    const string OnTwitterPostSucceededLabel = "SocialNetworkingManager: TwitterPostSucceeded";
    const string OnTwitterPostDidFailLabel = "SocialNetworkingManager: TwitterPostDidFail";
    const string OnTwitterHomeTimelineDidFinishLabel = "SocialNetworkingManager: TwitterHomeTimelineDidFinish";
    const string OnTwitterHomeTimelineDidFailLabel = "SocialNetworkingManager: TwitterHomeTimelineDidFail";
    const string OnFacebookLoginSucceededLabel = "SocialNetworkingManager: FacebookLoginSucceeded";
    const string OnFacebookLoginDidFailLabel = "SocialNetworkingManager: FacebookLoginDidFail";
    const string OnFacebookDidReceiveUsernameLabel = "SocialNetworkingManager: FacebookDidReceiveUsername";
    const string OnFacebookUsernameRequestDidFailLabel = "SocialNetworkingManager: FacebookUsernameRequestDidFail";
    const string OnFacebookPostSucceededLabel = "SocialNetworkingManager: FacebookPostSucceeded";
    const string OnFacebookPostDidFailLabel = "SocialNetworkingManager: FacebookPostDidFail";
    const string OnFacebookDidReceiveFriendsLabel = "SocialNetworkingManager: FacebookDidReceiveFriends";
    const string OnFacebookFriendRequestDidFailLabel = "SocialNetworkingManager: FacebookFriendRequestDidFail";
    const string OnFacebookDialogDidCompleteLabel = "SocialNetworkingManager: FacebookDialogDidComplete";
    const string OnFacebookDialogDidFailWithErrorLabel = "SocialNetworkingManager: FacebookDialogDidFailWithError";
    const string OnFacebookDialogDidNotCompleteLabel = "SocialNetworkingManager: FacebookDialogDidNotComplete";
    const string OnFacebookDidReceiveCustomRequestLabel = "SocialNetworkingManager: FacebookDidReceiveCustomRequest";
    const string OnFacebookCustomRequestDidFailLabel = "SocialNetworkingManager: FacebookCustomRequestDidFail";

    void OnEnable()
    {
        SocialNetworkingManager.OnTwitterLoginSucceeded += LogTwitterLoginSucceeded;
        SocialNetworkingManager.OnTwitterLoginDidFail += LogTwitterLoginDidFail;
        SocialNetworkingManager.OnTwitterPostSucceeded += LogTwitterPostSucceeded;
        SocialNetworkingManager.OnTwitterPostDidFail += LogTwitterPostDidFail;
        SocialNetworkingManager.OnTwitterHomeTimelineDidFinish += LogTwitterHomeTimelineDidFinish;
        SocialNetworkingManager.OnTwitterHomeTimelineDidFail += LogTwitterHomeTimelineDidFail;
        SocialNetworkingManager.OnFacebookLoginSucceeded += LogFacebookLoginSucceeded;
        SocialNetworkingManager.OnFacebookLoginDidFail += LogFacebookLoginDidFail;
        SocialNetworkingManager.OnFacebookDidReceiveUsername += LogFacebookDidReceiveUsername;
        SocialNetworkingManager.OnFacebookUsernameRequestDidFail += LogFacebookUsernameRequestDidFail;
        SocialNetworkingManager.OnFacebookPostSucceeded += LogFacebookPostSucceeded;
        SocialNetworkingManager.OnFacebookPostDidFail += LogFacebookPostDidFail;
        SocialNetworkingManager.OnFacebookDidReceiveFriends += LogFacebookDidReceiveFriends;
        SocialNetworkingManager.OnFacebookFriendRequestDidFail += LogFacebookFriendRequestDidFail;
        SocialNetworkingManager.OnFacebookDialogDidComplete += LogFacebookDialogDidComplete;
        SocialNetworkingManager.OnFacebookDialogDidFailWithError += LogFacebookDialogDidFailWithError;
        SocialNetworkingManager.OnFacebookDialogDidNotComplete += LogFacebookDialogDidNotComplete;
        SocialNetworkingManager.OnFacebookDidReceiveCustomRequest += LogFacebookDidReceiveCustomRequest;
        SocialNetworkingManager.OnFacebookCustomRequestDidFail += LogFacebookCustomRequestDidFail;
    }

    void OnDisable()
    {
        SocialNetworkingManager.OnTwitterLoginSucceeded -= LogTwitterLoginSucceeded;
        SocialNetworkingManager.OnTwitterLoginDidFail -= LogTwitterLoginDidFail;
        SocialNetworkingManager.OnTwitterPostSucceeded -= LogTwitterPostSucceeded;
        SocialNetworkingManager.OnTwitterPostDidFail -= LogTwitterPostDidFail;
        SocialNetworkingManager.OnTwitterHomeTimelineDidFinish -= LogTwitterHomeTimelineDidFinish;
        SocialNetworkingManager.OnTwitterHomeTimelineDidFail -= LogTwitterHomeTimelineDidFail;
        SocialNetworkingManager.OnFacebookLoginSucceeded -= LogFacebookLoginSucceeded;
        SocialNetworkingManager.OnFacebookLoginDidFail -= LogFacebookLoginDidFail;
        SocialNetworkingManager.OnFacebookDidReceiveUsername -= LogFacebookDidReceiveUsername;
        SocialNetworkingManager.OnFacebookUsernameRequestDidFail -= LogFacebookUsernameRequestDidFail;
        SocialNetworkingManager.OnFacebookPostSucceeded -= LogFacebookPostSucceeded;
        SocialNetworkingManager.OnFacebookPostDidFail -= LogFacebookPostDidFail;
        SocialNetworkingManager.OnFacebookDidReceiveFriends -= LogFacebookDidReceiveFriends;
        SocialNetworkingManager.OnFacebookFriendRequestDidFail -= LogFacebookFriendRequestDidFail;
        SocialNetworkingManager.OnFacebookDialogDidComplete -= LogFacebookDialogDidComplete;
        SocialNetworkingManager.OnFacebookDialogDidFailWithError -= LogFacebookDialogDidFailWithError;
        SocialNetworkingManager.OnFacebookDialogDidNotComplete -= LogFacebookDialogDidNotComplete;
        SocialNetworkingManager.OnFacebookDidReceiveCustomRequest -= LogFacebookDidReceiveCustomRequest;
        SocialNetworkingManager.OnFacebookCustomRequestDidFail -= LogFacebookCustomRequestDidFail;
    }

    void LogTwitterLoginSucceeded()
    {
        Debug.Log(OnTwitterLoginSucceededLabel);
    }

    void LogTwitterLoginDidFail(string text)
    {
        Debug.Log(OnTwitterLoginDidFailLabel + text);
    }

    void LogTwitterPostSucceeded()
    {
        Debug.Log(OnTwitterPostSucceededLabel);
    }

    void LogTwitterPostDidFail(string text)
    {
        Debug.Log(OnTwitterPostDidFailLabel + text);
    }

    void LogTwitterHomeTimelineDidFinish(List<object> list)
    {
        Debug.Log(OnTwitterHomeTimelineDidFinishLabel + (list != null ? list.Count : 0));
    }

    void LogTwitterHomeTimelineDidFail(string text)
    {
        Debug.Log(OnTwitterHomeTimelineDidFailLabel + text);
    }

    void LogFacebookLoginSucceeded()
    {
        Debug.Log(OnFacebookLoginSucceededLabel);
    }

    void LogFacebookLoginDidFail(string text)
    {
        Debug.Log(OnFacebookLoginDidFailLabel + text);
    }

    void LogFacebookDidReceiveUsername(string text)
    {
        Debug.Log(OnFacebookDidReceiveUsernameLabel + text);
    }

    void LogFacebookUsernameRequestDidFail(string text)
    {
        Debug.Log(OnFacebookUsernameRequestDidFailLabel + text);
    }

    void LogFacebookPostSucceeded()
    {
        Debug.Log(OnFacebookPostSucceededLabel);
    }

    void LogFacebookPostDidFail(string text)
    {
        Debug.Log(OnFacebookPostDidFailLabel + text);
    }

    void LogFacebookDidReceiveFriends(List<object> list)
    {
        Debug.Log(OnFacebookDidReceiveFriendsLabel + (list != null ? list.Count : 0));
    }

    void LogFacebookFriendRequestDidFail(string text)
    {
        Debug.Log(OnFacebookFriendRequestDidFailLabel + text);
    }

    void LogFacebookDialogDidComplete()
    {
        Debug.Log(OnFacebookDialogDidCompleteLabel);
    }

    void LogFacebookDialogDidFailWithError(string text)
    {
        Debug.Log(OnFacebookDialogDidFailWithErrorLabel + text);
    }

    void LogFacebookDialogDidNotComplete()
    {
        Debug.Log(OnFacebookDialogDidNotCompleteLabel);
    }

    void LogFacebookDidReceiveCustomRequest(object value)
    {
        Debug.Log(OnFacebookDidReceiveCustomRequestLabel);
    }

    void LogFacebookCustomRequestDidFail(string text)
    {
        Debug.Log(OnFacebookCustomRequestDidFailLabel + text);
    }
}
