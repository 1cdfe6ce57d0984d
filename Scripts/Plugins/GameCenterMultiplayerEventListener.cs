using System.Collections.Generic;
using QuarnEngine;

// Put on a game object, writes one log line for every multiplayer answer
// while enabled.
public class GameCenterMultiplayerEventListener : MonoBehaviour
{
    const string OnMatchmakerWasCancelledLabel = "GameCenterMultiplayerManager: MatchmakerWasCancelled";
    const string OnMatchmakerFoundMatchWithExpectedPlayerCountLabel = "GameCenterMultiplayerManager: MatchmakerFoundMatchWithExpectedPlayerCount";
    const string OnFriendRequestComposeViewControllerDidFinishLabel = "GameCenterMultiplayerManager: FriendRequestComposeViewControllerDidFinish";
    const string OnPlayerDidConnectToMatchLabel = "GameCenterMultiplayerManager: PlayerDidConnectToMatch";
    const string OnPlayerDidDisconnectFromMatchLabel = "GameCenterMultiplayerManager: PlayerDidDisconnectFromMatch";
    const string OnMultiplayerErrorMessageLabel = "GameCenterMultiplayerManager: MultiplayerErrorMessage";
    const string OnInviteRequestReceivedLabel = "GameCenterMultiplayerManager: InviteRequestReceived";
    const string OnPlayerIsSpeakingLabel = "GameCenterMultiplayerManager: PlayerIsSpeaking";
    const string OnPlayerIsSilentLabel = "GameCenterMultiplayerManager: PlayerIsSilent";
    const string OnFindMatchProgramaticallyFailedLabel = "GameCenterMultiplayerManager: FindMatchProgramaticallyFailed";
    const string OnFindMatchProgramaticallyFinishedWithExpectedPlayerCountLabel = "GameCenterMultiplayerManager: FindMatchProgramaticallyFinishedWithExpectedPlayerCount";
    const string OnAddPlayersToCurrentMatchFailedLabel = "GameCenterMultiplayerManager: AddPlayersToCurrentMatchFailed";
    const string OnFindAllActivityFailedLabel = "GameCenterMultiplayerManager: FindAllActivityFailed";
    const string OnFindAllActivityFinishedLabel = "GameCenterMultiplayerManager: FindAllActivityFinished";
    const string OnFindAllActivityForPlayerGroupFailedLabel = "GameCenterMultiplayerManager: FindAllActivityForPlayerGroupFailed";
    const string OnFindAllActivityForPlayerGroupFinishedLabel = "GameCenterMultiplayerManager: FindAllActivityForPlayerGroupFinished";
    const string OnRetrieveMatchesBestScoresDidFailLabel = "GameCenterMultiplayerManager: RetrieveMatchesBestScoresDidFail";
    const string OnMatchScoresMessageLabel = "GameCenterMultiplayerManager: MatchScoresMessage";

    void OnEnable()
    {
        GameCenterMultiplayerManager.OnMatchmakerWasCancelled += LogMatchmakerWasCancelled;
        GameCenterMultiplayerManager.OnMatchmakerFoundMatchWithExpectedPlayerCount += LogMatchmakerFoundMatchWithExpectedPlayerCount;
        GameCenterMultiplayerManager.OnFriendRequestComposeViewControllerDidFinish += LogFriendRequestComposeViewControllerDidFinish;
        GameCenterMultiplayerManager.OnPlayerDidConnectToMatch += LogPlayerDidConnectToMatch;
        GameCenterMultiplayerManager.OnPlayerDidDisconnectFromMatch += LogPlayerDidDisconnectFromMatch;
        GameCenterMultiplayerManager.OnMultiplayerErrorMessage += LogMultiplayerErrorMessage;
        GameCenterMultiplayerManager.OnInviteRequestReceived += LogInviteRequestReceived;
        GameCenterMultiplayerManager.OnPlayerIsSpeaking += LogPlayerIsSpeaking;
        GameCenterMultiplayerManager.OnPlayerIsSilent += LogPlayerIsSilent;
        GameCenterMultiplayerManager.OnFindMatchProgramaticallyFailed += LogFindMatchProgramaticallyFailed;
        GameCenterMultiplayerManager.OnFindMatchProgramaticallyFinishedWithExpectedPlayerCount += LogFindMatchProgramaticallyFinishedWithExpectedPlayerCount;
        GameCenterMultiplayerManager.OnAddPlayersToCurrentMatchFailed += LogAddPlayersToCurrentMatchFailed;
        GameCenterMultiplayerManager.OnFindAllActivityFailed += LogFindAllActivityFailed;
        GameCenterMultiplayerManager.OnFindAllActivityFinished += LogFindAllActivityFinished;
        GameCenterMultiplayerManager.OnFindAllActivityForPlayerGroupFailed += LogFindAllActivityForPlayerGroupFailed;
        GameCenterMultiplayerManager.OnFindAllActivityForPlayerGroupFinished += LogFindAllActivityForPlayerGroupFinished;
        GameCenterMultiplayerManager.OnRetrieveMatchesBestScoresDidFail += LogRetrieveMatchesBestScoresDidFail;
        GameCenterMultiplayerManager.OnMatchScoresMessage += LogMatchScoresMessage;
    }

    void OnDisable()
    {
        GameCenterMultiplayerManager.OnMatchmakerWasCancelled -= LogMatchmakerWasCancelled;
        GameCenterMultiplayerManager.OnMatchmakerFoundMatchWithExpectedPlayerCount -= LogMatchmakerFoundMatchWithExpectedPlayerCount;
        GameCenterMultiplayerManager.OnFriendRequestComposeViewControllerDidFinish -= LogFriendRequestComposeViewControllerDidFinish;
        GameCenterMultiplayerManager.OnPlayerDidConnectToMatch -= LogPlayerDidConnectToMatch;
        GameCenterMultiplayerManager.OnPlayerDidDisconnectFromMatch -= LogPlayerDidDisconnectFromMatch;
        GameCenterMultiplayerManager.OnMultiplayerErrorMessage -= LogMultiplayerErrorMessage;
        GameCenterMultiplayerManager.OnInviteRequestReceived -= LogInviteRequestReceived;
        GameCenterMultiplayerManager.OnPlayerIsSpeaking -= LogPlayerIsSpeaking;
        GameCenterMultiplayerManager.OnPlayerIsSilent -= LogPlayerIsSilent;
        GameCenterMultiplayerManager.OnFindMatchProgramaticallyFailed -= LogFindMatchProgramaticallyFailed;
        GameCenterMultiplayerManager.OnFindMatchProgramaticallyFinishedWithExpectedPlayerCount -= LogFindMatchProgramaticallyFinishedWithExpectedPlayerCount;
        GameCenterMultiplayerManager.OnAddPlayersToCurrentMatchFailed -= LogAddPlayersToCurrentMatchFailed;
        GameCenterMultiplayerManager.OnFindAllActivityFailed -= LogFindAllActivityFailed;
        GameCenterMultiplayerManager.OnFindAllActivityFinished -= LogFindAllActivityFinished;
        GameCenterMultiplayerManager.OnFindAllActivityForPlayerGroupFailed -= LogFindAllActivityForPlayerGroupFailed;
        GameCenterMultiplayerManager.OnFindAllActivityForPlayerGroupFinished -= LogFindAllActivityForPlayerGroupFinished;
        GameCenterMultiplayerManager.OnRetrieveMatchesBestScoresDidFail -= LogRetrieveMatchesBestScoresDidFail;
        GameCenterMultiplayerManager.OnMatchScoresMessage -= LogMatchScoresMessage;
    }

    void LogMatchmakerWasCancelled()
    {
        Debug.Log(OnMatchmakerWasCancelledLabel);
    }

    void LogMatchmakerFoundMatchWithExpectedPlayerCount(int count)
    {
        Debug.Log(OnMatchmakerFoundMatchWithExpectedPlayerCountLabel + count);
    }

    void LogFriendRequestComposeViewControllerDidFinish()
    {
        Debug.Log(OnFriendRequestComposeViewControllerDidFinishLabel);
    }

    void LogPlayerDidConnectToMatch(string text)
    {
        Debug.Log(OnPlayerDidConnectToMatchLabel + text);
    }

    void LogPlayerDidDisconnectFromMatch(string text)
    {
        Debug.Log(OnPlayerDidDisconnectFromMatchLabel + text);
    }

    void LogMultiplayerErrorMessage(string text)
    {
        Debug.Log(OnMultiplayerErrorMessageLabel + text);
    }

    void LogInviteRequestReceived()
    {
        Debug.Log(OnInviteRequestReceivedLabel);
    }

    void LogPlayerIsSpeaking(string text)
    {
        Debug.Log(OnPlayerIsSpeakingLabel + text);
    }

    void LogPlayerIsSilent(string text)
    {
        Debug.Log(OnPlayerIsSilentLabel + text);
    }

    void LogFindMatchProgramaticallyFailed(string text)
    {
        Debug.Log(OnFindMatchProgramaticallyFailedLabel + text);
    }

    void LogFindMatchProgramaticallyFinishedWithExpectedPlayerCount(int count)
    {
        Debug.Log(OnFindMatchProgramaticallyFinishedWithExpectedPlayerCountLabel + count);
    }

    void LogAddPlayersToCurrentMatchFailed(string text)
    {
        Debug.Log(OnAddPlayersToCurrentMatchFailedLabel + text);
    }

    void LogFindAllActivityFailed(string text)
    {
        Debug.Log(OnFindAllActivityFailedLabel + text);
    }

    void LogFindAllActivityFinished(int count)
    {
        Debug.Log(OnFindAllActivityFinishedLabel + count);
    }

    void LogFindAllActivityForPlayerGroupFailed(string text)
    {
        Debug.Log(OnFindAllActivityForPlayerGroupFailedLabel + text);
    }

    void LogFindAllActivityForPlayerGroupFinished(int count)
    {
        Debug.Log(OnFindAllActivityForPlayerGroupFinishedLabel + count);
    }

    void LogRetrieveMatchesBestScoresDidFail(string text)
    {
        Debug.Log(OnRetrieveMatchesBestScoresDidFailLabel + text);
    }

    void LogMatchScoresMessage(List<GameCenterScore> records)
    {
        LogRecords(OnMatchScoresMessageLabel, records);
    }

    // The label, then one message per record.
    static void LogRecords<T>(string label, List<T> records)
    {
        Debug.Log(label);
        if (records == null)
            return;
        foreach (T record in records)
            Debug.Log(record != null ? record.ToString() : "null");
    }
}
