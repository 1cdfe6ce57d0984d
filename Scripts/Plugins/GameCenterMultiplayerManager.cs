using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;

public delegate void MultiplayerHandler();
public delegate void MultiplayerCountHandler(int count);
public delegate void MultiplayerPlayerHandler(string playerId);
public delegate void MultiplayerErrorHandler(string error);
public delegate void MultiplayerScoresHandler(List<GameCenterScore> scores);

// The receiver of the bridge's multiplayer answers, raised as class-wide
// events under the rules of GameCenterManager: counts and score lists are
// parsed before the subscribers are looked at, so a malformed one raises
// nothing and its error reaches the engine's log.
public class GameCenterMultiplayerManager : MonoBehaviour
{
    static readonly object s_Lock = new object();

    static MultiplayerHandler s_MatchmakerWasCancelled;
    public static event MultiplayerHandler OnMatchmakerWasCancelled
    {
        add { lock (s_Lock) s_MatchmakerWasCancelled += value; }
        remove { lock (s_Lock) s_MatchmakerWasCancelled -= value; }
    }

    static MultiplayerCountHandler s_MatchmakerFoundMatchWithExpectedPlayerCount;
    public static event MultiplayerCountHandler OnMatchmakerFoundMatchWithExpectedPlayerCount
    {
        add { lock (s_Lock) s_MatchmakerFoundMatchWithExpectedPlayerCount += value; }
        remove { lock (s_Lock) s_MatchmakerFoundMatchWithExpectedPlayerCount -= value; }
    }

    static MultiplayerHandler s_FriendRequestComposeViewControllerDidFinish;
    public static event MultiplayerHandler OnFriendRequestComposeViewControllerDidFinish
    {
        add { lock (s_Lock) s_FriendRequestComposeViewControllerDidFinish += value; }
        remove { lock (s_Lock) s_FriendRequestComposeViewControllerDidFinish -= value; }
    }

    static MultiplayerPlayerHandler s_PlayerDidConnectToMatch;
    public static event MultiplayerPlayerHandler OnPlayerDidConnectToMatch
    {
        add { lock (s_Lock) s_PlayerDidConnectToMatch += value; }
        remove { lock (s_Lock) s_PlayerDidConnectToMatch -= value; }
    }

    static MultiplayerPlayerHandler s_PlayerDidDisconnectFromMatch;
    public static event MultiplayerPlayerHandler OnPlayerDidDisconnectFromMatch
    {
        add { lock (s_Lock) s_PlayerDidDisconnectFromMatch += value; }
        remove { lock (s_Lock) s_PlayerDidDisconnectFromMatch -= value; }
    }

    static MultiplayerErrorHandler s_MultiplayerErrorMessage;
    public static event MultiplayerErrorHandler OnMultiplayerErrorMessage
    {
        add { lock (s_Lock) s_MultiplayerErrorMessage += value; }
        remove { lock (s_Lock) s_MultiplayerErrorMessage -= value; }
    }

    static MultiplayerHandler s_InviteRequestReceived;
    public static event MultiplayerHandler OnInviteRequestReceived
    {
        add { lock (s_Lock) s_InviteRequestReceived += value; }
        remove { lock (s_Lock) s_InviteRequestReceived -= value; }
    }

    static MultiplayerPlayerHandler s_PlayerIsSpeaking;
    public static event MultiplayerPlayerHandler OnPlayerIsSpeaking
    {
        add { lock (s_Lock) s_PlayerIsSpeaking += value; }
        remove { lock (s_Lock) s_PlayerIsSpeaking -= value; }
    }

    static MultiplayerPlayerHandler s_PlayerIsSilent;
    public static event MultiplayerPlayerHandler OnPlayerIsSilent
    {
        add { lock (s_Lock) s_PlayerIsSilent += value; }
        remove { lock (s_Lock) s_PlayerIsSilent -= value; }
    }

    static MultiplayerErrorHandler s_FindMatchProgramaticallyFailed;
    public static event MultiplayerErrorHandler OnFindMatchProgramaticallyFailed
    {
        add { lock (s_Lock) s_FindMatchProgramaticallyFailed += value; }
        remove { lock (s_Lock) s_FindMatchProgramaticallyFailed -= value; }
    }

    static MultiplayerCountHandler s_FindMatchProgramaticallyFinishedWithExpectedPlayerCount;
    public static event MultiplayerCountHandler OnFindMatchProgramaticallyFinishedWithExpectedPlayerCount
    {
        add { lock (s_Lock) s_FindMatchProgramaticallyFinishedWithExpectedPlayerCount += value; }
        remove { lock (s_Lock) s_FindMatchProgramaticallyFinishedWithExpectedPlayerCount -= value; }
    }

    static MultiplayerErrorHandler s_AddPlayersToCurrentMatchFailed;
    public static event MultiplayerErrorHandler OnAddPlayersToCurrentMatchFailed
    {
        add { lock (s_Lock) s_AddPlayersToCurrentMatchFailed += value; }
        remove { lock (s_Lock) s_AddPlayersToCurrentMatchFailed -= value; }
    }

    static MultiplayerErrorHandler s_FindAllActivityFailed;
    public static event MultiplayerErrorHandler OnFindAllActivityFailed
    {
        add { lock (s_Lock) s_FindAllActivityFailed += value; }
        remove { lock (s_Lock) s_FindAllActivityFailed -= value; }
    }

    static MultiplayerCountHandler s_FindAllActivityFinished;
    public static event MultiplayerCountHandler OnFindAllActivityFinished
    {
        add { lock (s_Lock) s_FindAllActivityFinished += value; }
        remove { lock (s_Lock) s_FindAllActivityFinished -= value; }
    }

    static MultiplayerErrorHandler s_FindAllActivityForPlayerGroupFailed;
    public static event MultiplayerErrorHandler OnFindAllActivityForPlayerGroupFailed
    {
        add { lock (s_Lock) s_FindAllActivityForPlayerGroupFailed += value; }
        remove { lock (s_Lock) s_FindAllActivityForPlayerGroupFailed -= value; }
    }

    static MultiplayerCountHandler s_FindAllActivityForPlayerGroupFinished;
    public static event MultiplayerCountHandler OnFindAllActivityForPlayerGroupFinished
    {
        add { lock (s_Lock) s_FindAllActivityForPlayerGroupFinished += value; }
        remove { lock (s_Lock) s_FindAllActivityForPlayerGroupFinished -= value; }
    }

    static MultiplayerErrorHandler s_RetrieveMatchesBestScoresDidFail;
    public static event MultiplayerErrorHandler OnRetrieveMatchesBestScoresDidFail
    {
        add { lock (s_Lock) s_RetrieveMatchesBestScoresDidFail += value; }
        remove { lock (s_Lock) s_RetrieveMatchesBestScoresDidFail -= value; }
    }

    static MultiplayerScoresHandler s_MatchScoresMessage;
    public static event MultiplayerScoresHandler OnMatchScoresMessage
    {
        add { lock (s_Lock) s_MatchScoresMessage += value; }
        remove { lock (s_Lock) s_MatchScoresMessage -= value; }
    }

    void Awake()
    {
        gameObject.name = GetType().Name;
        DontDestroyOnLoad(gameObject);
    }

    public void matchmakerWasCancelled(string text)
    {
        MultiplayerHandler handlers = s_MatchmakerWasCancelled;
        if (handlers != null)
            handlers();
    }

    public void matchmakerFoundMatchWithExpectedPlayerCount(string text)
    {
        int count = int.Parse(text, CultureInfo.InvariantCulture);
        MultiplayerCountHandler handlers = s_MatchmakerFoundMatchWithExpectedPlayerCount;
        if (handlers != null)
            handlers(count);
    }

    public void friendRequestComposeViewControllerDidFinish(string text)
    {
        MultiplayerHandler handlers = s_FriendRequestComposeViewControllerDidFinish;
        if (handlers != null)
            handlers();
    }

    public void playerDidConnectToMatch(string text)
    {
        MultiplayerPlayerHandler handlers = s_PlayerDidConnectToMatch;
        if (handlers != null)
            handlers(text);
    }

    public void playerDidDisconnectFromMatch(string text)
    {
        MultiplayerPlayerHandler handlers = s_PlayerDidDisconnectFromMatch;
        if (handlers != null)
            handlers(text);
    }

    public void multiplayerErrorMessage(string text)
    {
        MultiplayerErrorHandler handlers = s_MultiplayerErrorMessage;
        if (handlers != null)
            handlers(text);
    }

    public void inviteRequestReceived(string text)
    {
        MultiplayerHandler handlers = s_InviteRequestReceived;
        if (handlers != null)
            handlers();
    }

    public void playerIsSpeaking(string text)
    {
        MultiplayerPlayerHandler handlers = s_PlayerIsSpeaking;
        if (handlers != null)
            handlers(text);
    }

    public void playerIsSilent(string text)
    {
        MultiplayerPlayerHandler handlers = s_PlayerIsSilent;
        if (handlers != null)
            handlers(text);
    }

    public void findMatchProgramaticallyFailed(string text)
    {
        MultiplayerErrorHandler handlers = s_FindMatchProgramaticallyFailed;
        if (handlers != null)
            handlers(text);
    }

    public void findMatchProgramaticallyFinishedWithExpectedPlayerCount(string text)
    {
        int count = int.Parse(text, CultureInfo.InvariantCulture);
        MultiplayerCountHandler handlers = s_FindMatchProgramaticallyFinishedWithExpectedPlayerCount;
        if (handlers != null)
            handlers(count);
    }

    public void addPlayersToCurrentMatchFailed(string text)
    {
        MultiplayerErrorHandler handlers = s_AddPlayersToCurrentMatchFailed;
        if (handlers != null)
            handlers(text);
    }

    public void findAllActivityFailed(string text)
    {
        MultiplayerErrorHandler handlers = s_FindAllActivityFailed;
        if (handlers != null)
            handlers(text);
    }

    public void findAllActivityFinished(string text)
    {
        int count = int.Parse(text, CultureInfo.InvariantCulture);
        MultiplayerCountHandler handlers = s_FindAllActivityFinished;
        if (handlers != null)
            handlers(count);
    }

    public void findAllActivityForPlayerGroupFailed(string text)
    {
        MultiplayerErrorHandler handlers = s_FindAllActivityForPlayerGroupFailed;
        if (handlers != null)
            handlers(text);
    }

    public void findAllActivityForPlayerGroupFinished(string text)
    {
        int count = int.Parse(text, CultureInfo.InvariantCulture);
        MultiplayerCountHandler handlers = s_FindAllActivityForPlayerGroupFinished;
        if (handlers != null)
            handlers(count);
    }

    public void retrieveMatchesBestScoresDidFail(string text)
    {
        MultiplayerErrorHandler handlers = s_RetrieveMatchesBestScoresDidFail;
        if (handlers != null)
            handlers(text);
    }

    public void matchScoresMessage(string text)
    {
        List<GameCenterScore> scores = GameCenterScore.FromJson(text);
        MultiplayerScoresHandler handlers = s_MatchScoresMessage;
        if (handlers != null)
            handlers(scores);
    }
}
