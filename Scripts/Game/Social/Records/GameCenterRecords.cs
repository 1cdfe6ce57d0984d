using System;
using System.Collections.Generic;
using System.Globalization;

// What the scoreboard plug-in reports, one record per JSON table. Text
// fields are null when their member is missing or not a text; a missing or
// unreadable boolean, integer, float or date member throws a FormatException,
// so a list parser hands on no partly filled list.
public static class GameCenterRecordFields
{
    static readonly DateTime s_Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

    public static string Text(Dictionary<string, object> table, string key)
    {
        object value;
        return table.TryGetValue(key, out value) ? value as string : null;
    }

    public static bool Boolean(Dictionary<string, object> table, string key)
    {
        object value;
        if (!table.TryGetValue(key, out value) || !(value is bool))
            throw new FormatException("Scoreboard record: \"" + key + "\" is not a boolean");
        return (bool)value;
    }

    // A number in the writer's general form, or a text as it is.
    static string TextForm(Dictionary<string, object> table, string key)
    {
        object value;
        if (!table.TryGetValue(key, out value) || value == null)
            throw new FormatException("Scoreboard record: \"" + key + "\" is missing");
        if (value is double)
            return PluginJson.FormatNumber((double)value);
        return Convert.ToString(value, CultureInfo.InvariantCulture);
    }

    public static int Integer(Dictionary<string, object> table, string key)
    {
        string text = TextForm(table, key);
        int result;
        if (!int.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out result))
            throw new FormatException("Scoreboard record: \"" + key + "\" is not a 32-bit integer: " + text);
        return result;
    }

    public static float Float(Dictionary<string, object> table, string key)
    {
        string text = TextForm(table, key);
        float result;
        if (!float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out result))
            throw new FormatException("Scoreboard record: \"" + key + "\" is not a number: " + text);
        return result;
    }

    // Seconds since 1970-01-01 00:00:00 UTC.
    public static DateTime Date(Dictionary<string, object> table, string key)
    {
        string text = TextForm(table, key);
        double seconds;
        if (!double.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out seconds))
            throw new FormatException("Scoreboard record: \"" + key + "\" is not a date: " + text);
        try
        {
            return s_Epoch.AddSeconds(seconds);
        }
        catch (ArgumentOutOfRangeException)
        {
            throw new FormatException("Scoreboard record: \"" + key + "\" is out of the date range: " + text);
        }
    }

    // The tables of a JSON list, each turned into a record.
    public static List<T> ListOf<T>(string json, Func<Dictionary<string, object>, T> make)
    {
        List<object> list = PluginJson.Decode(json) as List<object>;
        if (list == null)
            throw new FormatException("Scoreboard records: not a JSON list");
        var records = new List<T>(list.Count);
        foreach (object element in list)
        {
            var table = element as Dictionary<string, object>;
            if (table == null)
                throw new FormatException("Scoreboard records: an element is not a JSON table");
            records.Add(make(table));
        }
        return records;
    }
}

// The player's progress on one achievement.
public class GameCenterAchievement
{
    public string identifier;
    public bool hidden;
    public bool completed;
    public float percentComplete;
    public DateTime lastReportedDate;

    public GameCenterAchievement(Dictionary<string, object> table)
    {
        identifier = GameCenterRecordFields.Text(table, "identifier");
        hidden = GameCenterRecordFields.Boolean(table, "hidden");
        completed = GameCenterRecordFields.Boolean(table, "completed");
        percentComplete = GameCenterRecordFields.Float(table, "percentComplete");
        lastReportedDate = GameCenterRecordFields.Date(table, "lastReportedDate");
    }

    public static List<GameCenterAchievement> FromJson(string json)
    {
        return GameCenterRecordFields.ListOf(json, table => new GameCenterAchievement(table));
    }

    public override string ToString()
    {
        return string.Format(CultureInfo.InvariantCulture,
            "<Achievement> identifier: {0}, hidden: {1}, completed: {2}, percentComplete: {3}, lastReported: {4:yyyy-MM-dd HH:mm:ss}",
            identifier, hidden, completed, percentComplete, lastReportedDate);
    }
}

// The description of one achievement.
public class GameCenterAchievementMetadata
{
    // The member the description is read from; the bridge writes it too.
    public const string MetadataDescriptionKey = "description";

    public string identifier;
    public string description;
    public string unachievedDescription;
    public bool hidden;
    public int maximumPoints;
    public string title;

    public GameCenterAchievementMetadata(Dictionary<string, object> table)
    {
        identifier = GameCenterRecordFields.Text(table, "identifier");
        description = GameCenterRecordFields.Text(table, MetadataDescriptionKey);
        unachievedDescription = GameCenterRecordFields.Text(table, "unachievedDescription");
        hidden = GameCenterRecordFields.Boolean(table, "hidden");
        maximumPoints = GameCenterRecordFields.Integer(table, "maximumPoints");
        title = GameCenterRecordFields.Text(table, "title");
    }

    public static List<GameCenterAchievementMetadata> FromJson(string json)
    {
        return GameCenterRecordFields.ListOf(json, table => new GameCenterAchievementMetadata(table));
    }

    public override string ToString()
    {
        return string.Format(CultureInfo.InvariantCulture,
            "<AchievementMetaData> identifier: {0}, hidden: {1}, maxPoints: {2}, title: {3}",
            identifier, hidden, maximumPoints, title);
    }
}

// One leaderboard category and its title.
public class GameCenterLeaderboard
{
    public string title;
    public string categoryId;

    public GameCenterLeaderboard(string title, string categoryId)
    {
        this.title = title;
        this.categoryId = categoryId;
    }

    // A JSON table from category to title; titles that are not texts are null.
    public static List<GameCenterLeaderboard> FromJson(string json)
    {
        var table = PluginJson.Decode(json) as Dictionary<string, object>;
        if (table == null)
            throw new FormatException("Scoreboard leaderboards: not a JSON table");
        var leaderboards = new List<GameCenterLeaderboard>(table.Count);
        foreach (KeyValuePair<string, object> member in table)
            leaderboards.Add(new GameCenterLeaderboard(member.Value as string, member.Key));
        return leaderboards;
    }

    public override string ToString()
    {
        return string.Format("<Leaderboard> title: {0}, categoryId: {1}", title, categoryId);
    }
}

// One player known to the scoreboard.
public class GameCenterPlayer
{
    public string playerId;
    public string alias;
    public bool isFriend;

    public GameCenterPlayer(Dictionary<string, object> table)
    {
        playerId = GameCenterRecordFields.Text(table, "playerId");
        alias = GameCenterRecordFields.Text(table, "alias");
        isFriend = GameCenterRecordFields.Boolean(table, "isFriend");
    }

    public static List<GameCenterPlayer> FromJson(string json)
    {
        return GameCenterRecordFields.ListOf(json, table => new GameCenterPlayer(table));
    }

    public override string ToString()
    {
        return string.Format("<Player> playerId: {0}, alias: {1}, isFriend: {2}", playerId, alias, isFriend);
    }
}

// One leaderboard entry.
public class GameCenterScore
{
    public string category;
    public string formattedValue;
    public int value;
    public string playerId;
    public int rank;
    public bool isFriend;
    public string alias;
    public DateTime date;

    public GameCenterScore(Dictionary<string, object> table)
    {
        category = GameCenterRecordFields.Text(table, "category");
        formattedValue = GameCenterRecordFields.Text(table, "formattedValue");
        value = GameCenterRecordFields.Integer(table, "value");
        playerId = GameCenterRecordFields.Text(table, "playerId");
        rank = GameCenterRecordFields.Integer(table, "rank");
        isFriend = GameCenterRecordFields.Boolean(table, "isFriend");
        alias = GameCenterRecordFields.Text(table, "alias");
        date = GameCenterRecordFields.Date(table, "date");
    }

    public static List<GameCenterScore> FromJson(string json)
    {
        return GameCenterRecordFields.ListOf(json, table => new GameCenterScore(table));
    }

    public override string ToString()
    {
        return string.Format(CultureInfo.InvariantCulture,
            "<Score> category: {0}, formattedValue: {1}, date: {2:yyyy-MM-dd HH:mm:ss}, rank: {3}, alias: {4}",
            category, formattedValue, date, rank, alias);
    }
}
