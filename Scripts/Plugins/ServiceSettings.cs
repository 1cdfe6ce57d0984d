using System.Runtime.InteropServices;

// The service settings (Services.json beside the player, or the file
// QUARN_SERVICES names) that the plug-in layer leaves to configuration:
// addresses, accounts, registries.
public static class ServiceSettings
{
    [DllImport("__Internal")] static extern string QuarnServiceSetting(string dottedPath);

    // The value at a path of member names joined by '.' ("gameCenter.enabled"),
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
}
