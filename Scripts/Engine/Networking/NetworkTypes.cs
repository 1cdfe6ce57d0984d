using System;

// The engine fills the fields of these records; no managed code assigns them.
#pragma warning disable 0649

namespace QuarnEngine
{
    // Marks a script method that other peers may call by name.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class RPC : Attribute
    {
    }

    // A player of the multiplayer game by its index (0 is the server).
    public struct NetworkPlayer
    {
        internal int m_Index;

        public NetworkPlayer(int index) { m_Index = index; }

        public int index { get { return m_Index; } }

        public override string ToString() { return m_Index.ToString(); }
        public override int GetHashCode() { return m_Index.GetHashCode(); }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).m_Index == m_Index; }
        public static bool operator ==(NetworkPlayer a, NetworkPlayer b) { return a.m_Index == b.m_Index; }
        public static bool operator !=(NetworkPlayer a, NetworkPlayer b) { return a.m_Index != b.m_Index; }
    }

    // The name of a networked object; laid out as the engine's record: level
    // prefix, number, and type (1 scene, 0 allocated).
    public struct NetworkViewID
    {
        int m_LevelPrefix;
        int m_ID;
        int m_Type;

        public static NetworkViewID unassigned { get { return new NetworkViewID(); } }

        public override string ToString()
        {
            if (m_Type == 1)
                return "SceneID: " + m_ID + " Level Prefix: " + m_LevelPrefix;
            return "AllocatedID: " + m_ID;
        }

        public override int GetHashCode() { return m_ID ^ (m_LevelPrefix << 16) ^ (m_Type << 30); }
        public override bool Equals(object other) { return other is NetworkViewID && (NetworkViewID)other == this; }
        public static bool operator ==(NetworkViewID a, NetworkViewID b)
        {
            return a.m_LevelPrefix == b.m_LevelPrefix && a.m_ID == b.m_ID && a.m_Type == b.m_Type;
        }
        public static bool operator !=(NetworkViewID a, NetworkViewID b) { return !(a == b); }
    }

    // What a remote call or an instantiation knows about where it came from.
    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        // Seconds of the sender's clock when it sent the message.
        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkViewID viewID { get { return m_ViewID; } }
    }

    // Why a connection ended: the connection message that ended it.
    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19,
    }

    // Why a connection could not be made.
    public enum NetworkConnectionError
    {
        NoError = 0,
        InternalDirectConnectFailed = -5,
        EmptyConnectTarget = -4,
        IncorrectParameters = -3,
        CreateSocketOrThreadFailure = -2,
        AlreadyConnectedToAnotherServer = -1,
        ConnectionFailed = 15,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    // What the master server answered.
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }
}
