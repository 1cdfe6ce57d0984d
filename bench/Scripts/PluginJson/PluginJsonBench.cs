using System.Text;
using Newtonsoft.Json.Linq;

// The managed half of the plug-in JSON benchmark: a friend list as the
// bridge would send it, decoded by the plug-in codec and, as the baseline,
// by the general-purpose library the game also carries.
public static class PluginJsonBench
{
    static string s_Text = "";

    // A list of count friends; gives its length in characters.
    public static int MakeFriends(int count)
    {
        var builder = new StringBuilder(count * 180);
        builder.Append('[');
        for (int i = 0; i < count; i++)
        {
            if (i > 0)
                builder.Append(", ");
            builder.Append("{\"playerId\":\"G:").Append(1000000000 + i)
                   .Append("\", \"alias\":\"Friend ").Append(i).Append(" \\u00e9\\u00e8\", \"isFriend\":true")
                   .Append(", \"rank\":").Append(i + 1)
                   .Append(", \"value\":").Append(987654 - i)
                   .Append(", \"date\":1300000000.25")
                   .Append(", \"formattedValue\":\"").Append(987654 - i).Append("\"")
                   .Append(", \"category\":\"showcase.points\"}");
        }
        builder.Append(']');
        s_Text = builder.ToString();
        return s_Text.Length;
    }

    // Elements decoded (so the work cannot be skipped).
    public static int DecodePluginJson()
    {
        var list = PluginJson.Decode(s_Text) as System.Collections.Generic.List<object>;
        return list == null ? -1 : list.Count;
    }

    public static int DecodeLibrary()
    {
        return ((JArray)JToken.Parse(s_Text)).Count;
    }
}
