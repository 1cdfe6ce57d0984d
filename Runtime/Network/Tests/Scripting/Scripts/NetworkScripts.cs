using System;
using QuarnEngine;

// Script behaviours that the networking tests drive: the connection messages
// and remote procedures write what they received through Trace.Write.
namespace ScriptingTests
{
    public class NetworkListener : MonoBehaviour
    {
        void OnServerInitialized(NetworkPlayer player) { Trace.Write("OnServerInitialized " + player.index); }
        void OnPlayerConnected(NetworkPlayer player) { Trace.Write("OnPlayerConnected " + player); }
        void OnConnectedToServer() { Trace.Write("OnConnectedToServer"); }
        void OnPlayerDisconnected(NetworkPlayer player) { Trace.Write("OnPlayerDisconnected " + player.index); }
        void OnDisconnectedFromServer(NetworkDisconnection how) { Trace.Write("OnDisconnectedFromServer " + how); }
        void OnFailedToConnect(NetworkConnectionError error) { Trace.Write("OnFailedToConnect " + error); }
    }

    public class RPCTarget : MonoBehaviour
    {
        [RPC]
        void Score(int points, string who, NetworkMessageInfo info)
        {
            Trace.Write("Score " + points + " " + (who ?? "null") + " from " + info.sender.index + " view " + info.viewID +
                        " at " + info.timestamp.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }

        [RPC]
        void Bits(bool flag, int value) { Trace.Write("Bits " + flag + " " + value); }

        [RPC]
        void Blob(byte[] data) { Trace.Write("Blob " + data.Length + (data.Length > 0 ? " " + string.Join(" ", data) : "")); }

        [RPC]
        void Place(Vector3 position, Quaternion rotation, NetworkViewID view, NetworkPlayer player)
        {
            Trace.Write("Place " + position.x + " " + position.y + " " + position.z + " " + rotation.w + " " + view + " " + player.index);
        }

        [RPC]
        void Precise(double value) { Trace.Write("Precise " + value); }

        [RPC]
        void Numbers(int[] values) { Trace.Write("Numbers " + values.Length); }

        [RPC]
        void Words(string[] words) { Trace.Write("Words " + words.Length + " " + words[0]); }

        void Unmarked(int value) { Trace.Write("Unmarked " + value); }

        [RPC]
        void Echo(int value) { throw new InvalidOperationException("first echo fails"); }

        [RPC]
        void Both(int value) { Trace.Write("first Both " + value); }
    }

    public class SecondRPCTarget : MonoBehaviour
    {
        [RPC]
        void Echo(int value) { Trace.Write("second Echo " + value); }

        [RPC]
        void Both(int value) { Trace.Write("second Both " + value); }

        [RPC]
        void Unmarked(int value) { Trace.Write("second Unmarked " + value); }
    }
}

namespace ScriptingTests
{
    // Writes what its state callback got; keeps the stream to show that it
    // is closed once the call is over.
    public class StateScript : MonoBehaviour
    {
        BitStream m_Kept;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            string previous = m_Kept == null ? "none" : m_Kept.isOpen.ToString();
            m_Kept = stream;
            Trace.Write("serialize " + stream.isOpen + " " + info.sender.index + " " + info.viewID + " " +
                        info.timestamp.ToString(System.Globalization.CultureInfo.InvariantCulture) + " previous " + previous);
        }
    }

    public class FailingStateScript : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream) { throw new InvalidOperationException("state script fails"); }
    }

    public class SpawnedScript : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            Trace.Write("spawned " + gameObject.name + " from " + info.sender.index + " view " + info.viewID + " at " +
                        info.timestamp.ToString(System.Globalization.CultureInfo.InvariantCulture));
        }
    }
}
