using System;
using System.Runtime.InteropServices;
using QuarnEngine;

// Matchmaking, peer messages and voice chat through the multiplayer part of
// the scoreboard bridge. Each operation forwards to the bridge on the device
// and does nothing elsewhere (false, "", an empty array or nothing); answers
// come later as GameCenterMultiplayerManager's events. A peer message reaches
// the named object and method on the other devices with its one argument.
public class GameCenterMultiplayerBinding : MonoBehaviour
{
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(int minPlayers, int maxPlayers);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerShowMatchmakerWithFilters(int minPlayers, int maxPlayers, uint playerGroup, uint playerAttributes);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerShowFriendRequestController();
    [DllImport("__Internal")] static extern string _gameCenterMultiplayerSendMessageToAllPeers(string gameObject, string method, string param, bool reliably);
    [DllImport("__Internal")] static extern string _gameCenterMultiplayerSendMessageToPeers(string playerIds, string gameObject, string method, string param, bool reliably);
    [DllImport("__Internal")] static extern string _gameCenterGetAllConnectedPlayerIds();
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerDisconnectFromMatch();
    [DllImport("__Internal")] static extern bool _gameCenterMultiplayerIsVOIPAllowed();
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerEnableVoiceChat(bool enable);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerCloseAllOpenVoiceChats();
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerAddAndStartVoiceChatChannel(string channel);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerStartVoiceChat(string channel, bool start);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerEnableMicrophone(string channel, bool enable);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerSetVolume(string channel, float volume);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerSetMute(string channel, string playerId, bool mute);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerReceiveUpdates(string channel, bool receive);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(int minPlayers, int maxPlayers);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerFindMatchProgrammaticallyWithFilters(int minPlayers, int maxPlayers, uint playerGroup, uint playerAttributes);
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerCancelProgrammaticMatchRequest();
    [DllImport("__Internal")] static extern void _gameCenterMultiplayerFindAllActivity();

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    // The player is paused while the screen is up; a match ends it.
    public static void ShowMatchmakerWithMinMaxPlayers(int minPlayers, int maxPlayers)
    {
        if (OnDevice)
            _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(minPlayers, maxPlayers);
    }

    public static void ShowMatchmakerWithFilters(int minPlayers, int maxPlayers, uint playerGroup, uint playerAttributes)
    {
        if (OnDevice)
            _gameCenterMultiplayerShowMatchmakerWithFilters(minPlayers, maxPlayers, playerGroup, playerAttributes);
    }

    public static void ShowFriendRequestController()
    {
        if (OnDevice)
            _gameCenterMultiplayerShowFriendRequestController();
    }

    // "" when the data went out, else the error's description.
    public static string SendMessageToAllPeers(string gameObject, string method, string param, bool reliably)
    {
        return OnDevice ? _gameCenterMultiplayerSendMessageToAllPeers(gameObject, method, param, reliably) ?? "" : "";
    }

    // The identifiers must not hold commas: they travel joined by them.
    public static string SendMessageToPeers(string[] playerIds, string gameObject, string method, string param, bool reliably)
    {
        if (!OnDevice)
            return "";
        if (playerIds == null)
            throw new ArgumentNullException("playerIds");
        return _gameCenterMultiplayerSendMessageToPeers(string.Join(",", playerIds), gameObject, method, param, reliably) ?? "";
    }

    // Without a match the bridge answers "", which gives one empty identifier.
    public static string[] GetAllConnectedPlayerIds()
    {
        if (!OnDevice)
            return new string[0];
        return (_gameCenterGetAllConnectedPlayerIds() ?? "").Split(',');
    }

    public static void DisconnectFromMatch()
    {
        if (OnDevice)
            _gameCenterMultiplayerDisconnectFromMatch();
    }

    public static bool IsVOIPAllowed()
    {
        return OnDevice && _gameCenterMultiplayerIsVOIPAllowed();
    }

    public static void EnableVoiceChat(bool enable)
    {
        if (OnDevice)
            _gameCenterMultiplayerEnableVoiceChat(enable);
    }

    public static void CloseAllOpenVoiceChats()
    {
        if (OnDevice)
            _gameCenterMultiplayerCloseAllOpenVoiceChats();
    }

    public static void AddAndStartVoiceChatChannel(string channel)
    {
        if (OnDevice)
            _gameCenterMultiplayerAddAndStartVoiceChatChannel(channel);
    }

    public static void StartVoiceChat(string channel, bool start)
    {
        if (OnDevice)
            _gameCenterMultiplayerStartVoiceChat(channel, start);
    }

    public static void EnableMicrophone(string channel, bool enable)
    {
        if (OnDevice)
            _gameCenterMultiplayerEnableMicrophone(channel, enable);
    }

    public static void SetVolume(string channel, float volume)
    {
        if (OnDevice)
            _gameCenterMultiplayerSetVolume(channel, volume);
    }

    public static void SetMute(string channel, string playerId, bool mute)
    {
        if (OnDevice)
            _gameCenterMultiplayerSetMute(channel, playerId, mute);
    }

    public static void ReceiveUpdates(string channel, bool receive)
    {
        if (OnDevice)
            _gameCenterMultiplayerReceiveUpdates(channel, receive);
    }

    public static void FindMatchProgrammaticallyWithMinMaxPlayers(int minPlayers, int maxPlayers)
    {
        if (OnDevice)
            _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(minPlayers, maxPlayers);
    }

    public static void FindMatchProgrammaticallyWithFilters(int minPlayers, int maxPlayers, uint playerGroup, uint playerAttributes)
    {
        if (OnDevice)
            _gameCenterMultiplayerFindMatchProgrammaticallyWithFilters(minPlayers, maxPlayers, playerGroup, playerAttributes);
    }

    public static void CancelProgrammaticMatchRequest()
    {
        if (OnDevice)
            _gameCenterMultiplayerCancelProgrammaticMatchRequest();
    }

    public static void FindAllActivity()
    {
        if (OnDevice)
            _gameCenterMultiplayerFindAllActivity();
    }
}
