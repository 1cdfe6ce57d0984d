using System;

namespace QuarnEngine
{
    // A preference could not be stored.
    public sealed class PlayerPrefsException : Exception
    {
        public PlayerPrefsException(string error) : base(error)
        {
        }
    }

    // Integers and strings kept across runs under keys of the game's choice.
    // A value set in a frame is on disk at the end of that frame.
    public sealed partial class PlayerPrefs
    {
        PlayerPrefs()
        {
        }

        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PlayerPrefsException("Could not store the preference " + key);
        }

        public static void SetString(string key, string value)
        {
            if (!TrySetSetString(key, value))
                throw new PlayerPrefsException("Could not store the preference " + key);
        }
    }
}
