using System.Collections;
using System.Collections.Generic;
using System.Text;
using QuarnEngine;

public delegate void ItemListCallback();

public class SelectableItem
{
    public string identifier;
    public string title;
    public string text1;
    public string text2;
    public string text3;
    public string text;
    public bool selected;

    public SelectableItem()
    {
    }

    public SelectableItem(string identifier, string title, string text1, string text2, string text3, string text)
    {
        this.identifier = identifier;
        this.title = title;
        this.text1 = text1;
        this.text2 = text2;
        this.text3 = text3;
        this.text = text;
    }
}

// A list of items to choose one from, loaded by a timed loader in place of a
// store's catalogue; the enabled state is kept across runs. Main thread only.
public class SelectableItemList
{
    public const string ItemListEnabledKey = Literals.ItemListEnabledKey;
    public const string ItemLoaderObjectName = Literals.ItemLoaderObjectName;
    public const string CommaSeparator = Literals.CommaSeparator;
    public const float LoadSeconds = 2.0f;
    const string ItemTextSeparator = "|";
    const string ItemTextSuffix = "0099";

    static int s_SelectedIndex = -1;
    static List<SelectableItem> s_Items;
    static readonly SelectableItem[] s_EmptyItems = new SelectableItem[0];
    static readonly List<ItemListCallback> s_Listeners = new List<ItemListCallback>();
    static ItemListCallback s_PendingCallback;
    static bool s_Enabled;

    static readonly string[,] s_LoaderItems =
    {
        { "item.01", "Red ball", "A red ball for the first row" },
        { "item.02", "Blue ball", "A blue ball for the second row" },
        { "item.03", "Green ball", "A green ball for the third row" },
        { "item.04", "Gold ball", "A gold ball worth double" },
        { "item.05", "Striped ball", "A striped ball that bounces twice" },
        { "item.06", "Heavy ball", "A heavy ball that falls fast" },
        { "item.07", "Light ball", "A light ball that floats" },
        { "item.08", "Spiky ball", "A spiky ball that sticks" },
        { "item.09", "Glass ball", "A glass ball that breaks" },
        { "item.10", "Rainbow ball", "A rainbow ball that matches any colour" },
    };

    public static void ClearSelection()
    {
        s_SelectedIndex = -1;
        s_Items = null;
    }

    // False when disabled. Without force a loaded list answers at once;
    // otherwise the list starts again empty and the loader fills it.
    public static bool RequestItems(ItemListCallback callback, bool force)
    {
        if (!s_Enabled)
            return false;
        if (!force && s_Items != null)
        {
            if (callback != null)
                callback();
            return true;
        }
        s_Items = new List<SelectableItem>();
        if (callback != null)
            s_Listeners.Add(callback);
        StartLoader();
        return true;
    }

    public static void AddItem(string identifier, string title, string text)
    {
        if (s_Items == null)
            s_Items = new List<SelectableItem>();
        var item = new SelectableItem();
        item.identifier = identifier;
        item.title = title;
        item.text = text;
        s_Items.Add(item);
    }

    public static void SelectItem(string identifier)
    {
        for (int i = 0; i < s_Items.Count; i++)
        {
            if (string.Equals(s_Items[i].identifier, identifier, System.StringComparison.Ordinal))
            {
                s_SelectedIndex = i;
                s_Items[i].selected = true;
                break;
            }
        }
        var listeners = new List<ItemListCallback>(s_Listeners);
        s_Listeners.Clear();
        foreach (ItemListCallback listener in listeners)
            listener();
    }

    public static SelectableItem GetSelectedItem()
    {
        if (s_Items != null && s_SelectedIndex >= 0 && s_SelectedIndex < s_Items.Count)
            return s_Items[s_SelectedIndex];
        return null;
    }

    public static SelectableItem[] GetItems()
    {
        return s_Items != null ? s_Items.ToArray() : s_EmptyItems;
    }

    public static string GetItemIdsJoined()
    {
        if (s_Items == null)
            return "";
        var text = new StringBuilder();
        for (int i = 0; i < s_Items.Count; i++)
        {
            if (i > 0)
                text.Append(CommaSeparator);
            text.Append(s_Items[i].identifier);
        }
        return text.ToString();
    }

    public static bool HasItems()
    {
        return s_Enabled && s_Items != null;
    }

    public static void Enable(ItemListCallback callback)
    {
        s_PendingCallback = callback;
        if (s_Enabled)
            RequestWithPendingCallback();
        else
            EnableAndRequest();
    }

    public static void RequestWithPendingCallback()
    {
        RequestItems(OnItemsReady, true);
    }

    public static void OnItemsReady()
    {
        CallPending();
        PlayerPrefs.SetInt(ItemListEnabledKey, 1);
    }

    public static void OnItemsFailed()
    {
        CallPending();
        PlayerPrefs.SetInt(ItemListEnabledKey, 0);
    }

    static void CallPending()
    {
        ItemListCallback pending = s_PendingCallback;
        s_PendingCallback = null;
        if (pending != null)
            pending();
    }

    public static void Reset()
    {
        s_SelectedIndex = -1;
        s_Items = null;
        s_Enabled = false;
        PlayerPrefs.SetInt(ItemListEnabledKey, 0);
    }

    public static void RestoreFromPreferences()
    {
        if (PlayerPrefs.GetInt(ItemListEnabledKey, 0) != 0)
            Enable(null);
    }

    public static string GetSelectedItemId()
    {
        SelectableItem item = s_Enabled ? GetSelectedItem() : null;
        return item != null ? item.identifier : "";
    }

    public static bool HasSelection()
    {
        return s_Enabled && GetSelectedItem() != null;
    }

    public static void EnableAndRequest()
    {
        s_Enabled = true;
        RequestWithPendingCallback();
    }

    public static void Disable()
    {
        s_Enabled = false;
    }

    public static bool IsEnabled()
    {
        return s_Enabled;
    }

    public static void LogValues(string value1, string value2, string value3, string value4, string value5, string value6)
    {
        Debug.Log("Item list: first " + value1 + " second " + value2 + " third " + value3 + " fourth " + value4 +
                  " fifth " + value5 + " sixth " + value6);
    }

    public static void StartLoader()
    {
        var host = new GameObject(ItemLoaderObjectName);
        Object.DontDestroyOnLoad(host);
        CoroutineHost runner = host.AddComponent<CoroutineHost>();
        runner.StartCoroutine(LoadItemsRoutine(host));
    }

    static IEnumerator LoadItemsRoutine(GameObject host)
    {
        yield return new WaitForSeconds(LoadSeconds);
        for (int i = 0; i < s_LoaderItems.GetLength(0); i++)
            AddItem(s_LoaderItems[i, 0], s_LoaderItems[i, 1], s_LoaderItems[i, 2] + ItemTextSeparator + ItemTextSuffix);
        SelectItem(s_LoaderItems[1, 0]);
        Object.Destroy(host);
    }

    public void Idle()
    {
    }

    public void Rest()
    {
    }
}
