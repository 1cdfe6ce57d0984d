using System.Collections.Generic;
using System.Text;
using QuarnEngine;

// Lets the benchmark empty the list between reads.
public class SocialUsersBenchService : FacebookNative
{
    public void Reset()
    {
        ClearUsers();
    }

    public int Count
    {
        get { return users == null ? 0 : users.Count; }
    }
}

// The managed half of the user-list benchmark: the graph query's answer for a
// player with 5,000 friends, read into the friends service's user list,
// beside decoding the same text with the plug-in codec alone.
public static class SocialUsersBench
{
    static string s_Text = "";
    static SocialUsersBenchService s_Service;

    // The answer for the player and count friends; gives its length in characters.
    public static int MakeAnswer(int count)
    {
        var builder = new StringBuilder((count + 1) * 110);
        builder.Append('[');
        for (int i = 0; i <= count; i++)
        {
            if (i > 0)
                builder.Append(',');
            builder.Append("{\"uid\":\"").Append(100000 + i).Append("\",\"name\":\"Friend ").Append(i)
                   .Append(" \\u00e9\",\"pic_square\":\"https://127.0.0.1/pictures/").Append(100000 + i)
                   .Append(".png\",\"viewer\":\"100000\"}");
        }
        builder.Append(']');
        s_Text = builder.ToString();
        s_Service = new GameObject("Friends service").AddComponent<SocialUsersBenchService>();
        return s_Text.Length;
    }

    // Users read (so the work cannot be skipped).
    public static int ParseUsers()
    {
        s_Service.Reset();
        s_Service.ParseUsers(s_Text);
        return s_Service.Count;
    }

    public static int DecodePluginJson()
    {
        var list = PluginJson.Decode(s_Text) as List<object>;
        return list == null ? -1 : list.Count;
    }
}
