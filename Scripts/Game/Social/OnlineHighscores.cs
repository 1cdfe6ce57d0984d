using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QuarnEngine;

public delegate void RequestCallback(bool success, string state);

// The game's own web service: score uploads, small typed records and the
// player's registration, each a signed GET run as a coroutine on a host
// object of its own. The addresses and the signing key are service settings
// (section "highscores"); the service recomputes every signature, so the
// digest texts below are part of the protocol and keep their order.
// The coroutines yield their request itself: the engine looks at it between
// frames, so a slow or unanswered one (the menu registers at every start)
// runs no script step a frame.
public static class OnlineHighscores
{
    public const string SettingsSection = "highscores";
    // The settings entry of the signing key; the menu's server configuration
    // names it.
    public const string ServiceKeyEntry = "highscores.serviceKey";
    public const string IdentityKey = Literals.IdentityKey;
    public const string StoredEntryKey = Literals.StoredEntryKey;
    public const string ScoreUploadHostName = Literals.ScoreUploadHostName;
    public const string RecordPostHostName = Literals.RecordPostHostName;
    public const string RegisterOkText = Literals.RegisterOkText;
    public const string AchievementRecordKind = Literals.AchievementRecordKind;
    public const string DeviceInfoRecordKind = Literals.DeviceInfoRecordKind;
    public const char EntryFieldSeparator = ':';
    // An entry's fields that rank it (StoreEntryIfBetter): shared, then score.
    const int EntrySharedField = 8;
    const int EntryScoreField = 7;

    // Two copies of the game on one device keep the better entry that waits
    // for its upload, as one copy keeps it: an upload's success clears only
    // its own copy's entry.
    static OnlineHighscores()
    {
        PlayerPrefs.MergeKeys(StoredEntryKey, "record " + EntryFieldSeparator + " " + EntrySharedField + " " + EntryScoreField);
    }
    public const string SizeSeparator = Literals.SizeSeparator;
    // Where the five characters of the registration check code start in the
    // digest; the service takes the same excerpt.
    public const int CheckCodeOffset = 7;
    public const int CheckCodeLength = 5;

    public const string InfoParamFacebook = Literals.InfoParamFacebook;
    public const string InfoParamTwitter = Literals.InfoParamTwitter;
    public const string InfoParamReserved1 = Literals.InfoParamReserved1;
    public const string InfoParamDevice = Literals.InfoParamDevice;
    public const string InfoParamReserved2 = Literals.InfoParamReserved2;
    public const string InfoParamIdentity = Literals.InfoParamIdentity;
    public const string InfoParamPlatform = Literals.InfoParamPlatform;
    public const string InfoParamModel = Literals.InfoParamModel;
    public const string ScoreParamShared = Literals.ScoreParamShared;
    public const string RecordParamValue1 = Literals.RecordParamValue1;
    public const string RecordParamValue2 = Literals.RecordParamValue2;
    public const string RecordParamValue3 = Literals.RecordParamValue3;
    public const string ParamSignature = Literals.ParamSignature;

    static string s_ServiceKey;

    // The key the service settings give; "" when they give none.
    public static string DefaultServiceKey
    {
        get { return ServiceSettings.GetString(ServiceKeyEntry, ""); }
    }

    public static string ServiceKey
    {
        get
        {
            if (s_ServiceKey == null)
                s_ServiceKey = DefaultServiceKey;
            return s_ServiceKey;
        }
    }

    // The start-up key: entry names the service-settings entry that holds
    // it; a missing entry keeps the key in use.
    public static void SetServiceKeyFromSetting(string entry)
    {
        string key = string.IsNullOrEmpty(entry) ? null : ServiceSettings.GetString(entry, null);
        if (key == null)
        {
            Debug.LogError("Online high scores: no service key under '" + entry + "'");
            return;
        }
        s_ServiceKey = key;
    }

    public static string ScoreUploadUrl { get { return ServiceSettings.GetUrl(SettingsSection, "scoreUploadUrl"); } }
    public static string RecordPostUrl { get { return ServiceSettings.GetUrl(SettingsSection, "recordPostUrl"); } }
    public static string RegisterUrl { get { return ServiceSettings.GetUrl(SettingsSection, "registerUrl"); } }

    // Who is playing on what, as every request tells the service.
    public class PlayerInfo
    {
        public string facebookUserId = "";
        public string twitterUserName = "";
        public string reserved1 = "";
        public string deviceId = "";
        public string reserved2 = "";
        public string identity = "";
        public string platformName = "";
        public string deviceModel = "";

        public PlayerInfo()
        {
            FacebookService facebook = FacebookService.Instance;
            facebookUserId = facebook != null ? facebook.CurrentUserId() ?? "" : "";
            TwitterService twitter = TwitterService.Instance;
            twitterUserName = twitter != null ? twitter.GetUserName() ?? "" : "";
            deviceId = iPhoneSettings.uniqueIdentifier ?? "";
            identity = GetIdentity();
            platformName = Application.platform.ToString();
            deviceModel = iPhoneSettings.model + LayerDepthSorter.NameNumberSeparator + iPhoneSettings.generation.ToString();
        }

        public string[] Fields()
        {
            return new[] { facebookUserId, twitterUserName, reserved1, deviceId, reserved2, identity, platformName, deviceModel };
        }

        internal string DigestText()
        {
            return string.Concat(Fields());
        }

        internal string Query()
        {
            string[] fields = Fields();
            string[] names = { InfoParamFacebook, InfoParamTwitter, InfoParamReserved1, InfoParamDevice, InfoParamReserved2,
                               InfoParamIdentity, InfoParamPlatform, InfoParamModel };
            var query = new StringBuilder();
            for (int i = 0; i < fields.Length; i++)
                query.Append(names[i]).Append(WWW.EscapeURL(fields[i]));
            return query.ToString();
        }
    }

    // One score upload. Its text form (for the stored entry) leaves out the
    // device model.
    public class Entry : PlayerInfo
    {
        public int score;
        public int shared;

        public override string ToString()
        {
            string[] fields = Fields();
            var text = new StringBuilder();
            for (int i = 0; i < 7; i++)
                text.Append(fields[i]).Append(EntryFieldSeparator);
            text.Append(score.ToString(CultureInfo.InvariantCulture)).Append(EntryFieldSeparator);
            text.Append(shared.ToString(CultureInfo.InvariantCulture));
            return text.ToString();
        }

        public static Entry Parse(string text)
        {
            string[] parts = (text ?? "").Split(EntryFieldSeparator);
            if (parts.Length != 9)
            {
                Debug.LogError("Online high scores: an entry needs 9 fields, not " + parts.Length + ": " + text);
                return null;
            }
            var entry = new Entry();
            entry.facebookUserId = parts[0];
            entry.twitterUserName = parts[1];
            entry.reserved1 = parts[2];
            entry.deviceId = parts[3];
            entry.reserved2 = parts[4];
            entry.identity = parts[5];
            entry.platformName = parts[6];
            int.TryParse(parts[7], NumberStyles.Integer, CultureInfo.InvariantCulture, out entry.score);
            int.TryParse(parts[8], NumberStyles.Integer, CultureInfo.InvariantCulture, out entry.shared);
            return entry;
        }
    }

    static string Decimal(int value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    public static string Sign(string digestText)
    {
        return ToolkitUtils.Md5Hex(ServiceKey + digestText);
    }

    static GameObject NewHost(string name)
    {
        return ToolkitUtils.CreateObject<CoroutineHost>(name).gameObject;
    }

    // ---- Score upload ----

    public static void RequestScores(int score, bool shared)
    {
        GameObject host = NewHost(ScoreUploadHostName);
        host.GetComponent<CoroutineHost>().StartCoroutine(UploadScores(host, score, shared ? 1 : 0));
    }

    public static string ScoreAddress(Entry entry)
    {
        string signature = Sign(Decimal(entry.score) + entry.DigestText() + Decimal(entry.shared));
        return ScoreUploadUrl + Decimal(entry.score) + entry.Query() + ScoreParamShared + Decimal(entry.shared) + ParamSignature + signature;
    }

    // The stored entry goes first, then the new one. An entry is kept (when
    // it is the better one) before any request goes out, and again as its
    // own request goes out, so that a process killed, a level unloaded or
    // a second upload started while an answer is awaited still finds the
    // best score the service has not accepted; an accepted request clears
    // the stored entry only when that is what it carried.
    static IEnumerator UploadScores(GameObject host, int score, int shared)
    {
        var entries = new List<Entry>();
        Entry stored = LoadStoredEntry();
        if (stored != null)
            entries.Add(stored);
        var entry = new Entry();
        entry.score = score;
        entry.shared = shared;
        entries.Add(entry);
        KeepUntilAccepted(entry);
        for (int i = 0; i < entries.Count; i++)
        {
            Entry current = entries[i];
            // An earlier entry's success may have freed the slot.
            KeepUntilAccepted(current);
            var request = new WWW(ScoreAddress(current));
            yield return request;
            if (string.IsNullOrEmpty(request.error))
            {
                Debug.Log("Online high scores: entry " + i + " uploaded: " + request.text);
                if (!string.IsNullOrEmpty(current.facebookUserId))
                {
                    Debug.Log("Online high scores: " + current.facebookUserId + " scored " + current.score);
                    EventDispatcher.Instance.Dispatch(GameEvents.FriendScoreReceived,
                                                      new KeyValuePair<string, int>(current.facebookUserId, current.score));
                }
                ClearStoredEntryIfItIs(current);
            }
            else
            {
                KeepUntilAccepted(current);
                Debug.LogError("Online high scores: entry " + i + " failed: " + request.error);
            }
        }
        Object.Destroy(host);
    }

    // The entry's text is what the stored one holds already, or it goes
    // through StoreEntryIfBetter.
    static void KeepUntilAccepted(Entry entry)
    {
        if (PlayerPrefs.GetString(StoredEntryKey, "") != entry.ToString())
            StoreEntryIfBetter(entry);
    }

    // Clears the stored entry when it is the one the service accepted; a
    // better one kept since stays for its own upload.
    public static void ClearStoredEntryIfItIs(Entry accepted)
    {
        if (PlayerPrefs.GetString(StoredEntryKey, "") == accepted.ToString())
            ClearStoredEntry();
    }

    // Keeps the better of the stored entry and this one for the next upload:
    // a shared one outranks an unshared one, then the higher score, and a tie
    // goes to the newer.
    public static void StoreEntryIfBetter(Entry entry)
    {
        Entry stored = LoadStoredEntry();
        if (stored != null)
        {
            if (stored.shared > entry.shared || (stored.shared == entry.shared && stored.score > entry.score))
            {
                Debug.Log("Online high scores: keeping the stored entry of " + stored.score);
                return;
            }
            Debug.Log("Online high scores: replacing the stored entry of " + stored.score);
        }
        Debug.Log("Online high scores: storing the entry of " + entry.score);
        PlayerPrefs.SetString(StoredEntryKey, entry.ToString());
    }

    public static Entry LoadStoredEntry()
    {
        string text = PlayerPrefs.GetString(StoredEntryKey, "");
        return text.Length == 0 ? null : Entry.Parse(text);
    }

    public static void ClearStoredEntry()
    {
        PlayerPrefs.SetString(StoredEntryKey, "");
    }

    public static string GetIdentity()
    {
        return PlayerPrefs.GetString(IdentityKey, "");
    }

    public static void SetIdentity(string identity)
    {
        PlayerPrefs.SetString(IdentityKey, identity ?? "");
    }

    // ---- Record post ----

    public static void Submit(string kind, string value1, string value2, string value3, RequestCallback done, string state)
    {
        GameObject host = NewHost(RecordPostHostName);
        host.GetComponent<CoroutineHost>().StartCoroutine(PostRecord(host, kind ?? "", value1 ?? "", value2 ?? "", value3 ?? "", done, state));
    }

    public static void SubmitSimple(string kind, string value1, string value2, string value3)
    {
        Submit(kind, value1, value2, value3, null, null);
    }

    public static string RecordAddress(PlayerInfo info, string kind, string value1, string value2, string value3)
    {
        string signature = Sign(kind + value1 + value2 + value3 + info.DigestText());
        return RecordPostUrl + kind + RecordParamValue1 + WWW.EscapeURL(value1) + RecordParamValue2 + WWW.EscapeURL(value2) +
               RecordParamValue3 + WWW.EscapeURL(value3) + info.Query() + ParamSignature + signature;
    }

    static IEnumerator PostRecord(GameObject host, string kind, string value1, string value2, string value3, RequestCallback done, string state)
    {
        var info = new PlayerInfo();
        var request = new WWW(RecordAddress(info, kind, value1, value2, value3));
        yield return request;
        bool success = string.IsNullOrEmpty(request.error);
        if (success)
            Debug.Log("Online high scores: record " + kind + " posted: " + request.text);
        else
            Debug.LogError("Online high scores: record " + kind + " failed: " + request.error);
        if (done != null)
            done(success, state);
        Object.Destroy(host);
    }

    // ---- Registration ----

    public static void RegisterIfNeeded()
    {
        if (GetIdentity().Length != 0)
            return;
        GameObject host = NewHost("");
        Object.DontDestroyOnLoad(host);
        host.GetComponent<CoroutineHost>().StartCoroutine(Register(host));
    }

    // The check code of a registration response: five characters of the
    // digest of the key, the status and the identifier.
    public static string CheckCode(string status, string identifier)
    {
        return Sign(status + GridSceneBuilder.GridChunkNameSeparator + identifier).Substring(CheckCodeOffset, CheckCodeLength);
    }

    static IEnumerator Register(GameObject host)
    {
        var request = new WWW(RegisterUrl);
        yield return request;
        if (!string.IsNullOrEmpty(request.error))
            Debug.LogError("Online high scores: registration failed: " + request.error);
        else
            AcceptRegistration(request.text);
        Object.Destroy(host);
    }

    // Stores a registration response and posts the device record, only when
    // its check code proves it came from the service: a response that fails
    // the check is dropped and the next start-up registers again.
    public static bool AcceptRegistration(string response)
    {
        response = response ?? "";
        Debug.Log("Online high scores: registration answered " + response);
        string[] parts = response.Split('_');
        if (parts.Length != 3)
        {
            Debug.LogError("Online high scores: a registration needs 3 parts, not " + parts.Length + ": " + response);
            if (parts.Length < 3)
                return false;
        }
        if (parts[0] != RegisterOkText)
            Debug.Log("Online high scores: registration status " + parts[0]);
        if (CheckCode(parts[0], parts[1]) != parts[2])
        {
            Debug.LogError("Online high scores: the registration's check code does not match; not stored");
            return false;
        }
        Debug.Log("Online high scores: registered");
        SetIdentity(response);
        SubmitSimple(DeviceInfoRecordKind, Decimal(Screen.width) + SizeSeparator + Decimal(Screen.height),
                     Decimal(SystemInfo.systemMemorySize), SystemInfo.operatingSystem);
        return true;
    }

    // ---- Score tables ----

    // The web service's score table, "name:score,name:score": names map to
    // scores. Empty items are dropped; an item that is not one name and one
    // score is warned about (and skipped when it has no colon); a score that
    // is not a decimal integer skips its item.
    public static Dictionary<string, int> ParseScoreTable(string text)
    {
        var table = new Dictionary<string, int>();
        if (text == null)
            return table;
        string[] items = text.Split(new[] { ',' }, System.StringSplitOptions.RemoveEmptyEntries);
        for (int i = 0; i < items.Length; i++)
        {
            string[] parts = items[i].Split(':');
            if (parts.Length != 2)
            {
                Debug.LogWarning("Score table item " + i + " is not a name and a score: " + items[i]);
                if (parts.Length < 2)
                    continue;
            }
            int score;
            if (!int.TryParse(parts[1].Trim(), NumberStyles.AllowLeadingWhite | NumberStyles.AllowTrailingWhite | NumberStyles.AllowLeadingSign,
                              CultureInfo.InvariantCulture, out score))
                continue;
            table[parts[0].Trim()] = score;
        }
        return table;
    }
}
