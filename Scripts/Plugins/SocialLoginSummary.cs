using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The social clients' kept logins, read in place: the menu asks both logins
// every frame, and a call into a client costs many times a read of its word.
// A word of 0 means logged out; any other needs the client's own answer (a
// kept token may have expired). Without the words (a player without the
// clients) every question goes to the client. Main thread only.
public static class SocialLoginSummary
{
    [DllImport("__Internal")] static extern IntPtr QuarnSocialKeptLogins();

    const int FriendsWord = 0;
    const int ChatterWord = 1;

    // A pointer, read directly: the class library's reads and IntPtr
    // conversions are calls, each costing more than the read.
    static unsafe int* s_Words;
    static bool s_Looked;

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static unsafe bool WordSays(int index)
    {
        if (!s_Looked)
            LookForWords();
        return s_Words == null || s_Words[index] != 0;
    }

    static unsafe void LookForWords()
    {
        s_Looked = true;
        try
        {
            s_Words = (int*)QuarnSocialKeptLogins();
        }
        catch (Exception)
        {
            s_Words = null;
        }
    }

    // False only when the friends client keeps no token.
    public static bool FriendsMayBeLoggedIn
    {
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        get { return WordSays(FriendsWord); }
    }

    // False only when the chatter client keeps no login.
    public static bool ChatterMayBeLoggedIn
    {
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        get { return WordSays(ChatterWord); }
    }
}
