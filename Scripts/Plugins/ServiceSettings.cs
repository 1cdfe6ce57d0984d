using System.Runtime.InteropServices;

// The service settings (Services.json beside the player, or the file
// QUARN_SERVICES names) that the plug-in layer leaves to configuration:
// addresses, accounts, registries.
public static class ServiceSettings
{
    [DllImport("__Internal")] static extern string QuarnServiceSetting(string dottedPath);

    // The value at a path of member names joined by '.' ("scoreboard.enabled"),
    // decoded as PluginJson decodes; null when there is none.
    public static object Get(string dottedPath)
    {
        string json = QuarnServiceSetting(dottedPath);
        return json == null ? null : PluginJson.Decode(json);
    }

    // The text at the path, or fallback when it is missing or not a text.
    public static string GetString(string dottedPath, string fallback)
    {
        string text = Get(dottedPath) as string;
        return text ?? fallback;
    }

    // An address of a section ("friends", "chatter"): its text at key,
    // absolute or relative to the section's "baseUrl"; "" when it is missing.
    public static string GetUrl(string section, string key)
    {
        string address = GetString(section + "." + key, "");
        if (address.Length == 0 || address.Contains("://"))
            return address;
        string baseUrl = GetString(section + ".baseUrl", "");
        if (baseUrl.Length == 0)
            return address;
        return baseUrl.TrimEnd('/') + "/" + address.TrimStart('/');
    }
}
