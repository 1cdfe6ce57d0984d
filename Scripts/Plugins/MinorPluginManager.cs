using QuarnEngine;

public delegate void MinorPluginHandler();
public delegate void MinorPluginStringHandler(string text);
public delegate void MinorPluginObjectHandler(object value);

// A second receiver for a native component this player does not carry; see
// ExtraPluginManager.
public class MinorPluginManager : MonoBehaviour
{
    static readonly object s_Lock = new object();

    static MinorPluginStringHandler s_MinorMessage1;
    public static event MinorPluginStringHandler OnMinorMessage1
    {
        add { lock (s_Lock) s_MinorMessage1 += value; }
        remove { lock (s_Lock) s_MinorMessage1 -= value; }
    }

    static MinorPluginStringHandler s_MinorMessage2;
    public static event MinorPluginStringHandler OnMinorMessage2
    {
        add { lock (s_Lock) s_MinorMessage2 += value; }
        remove { lock (s_Lock) s_MinorMessage2 -= value; }
    }

    static MinorPluginObjectHandler s_MinorMessage3;
    public static event MinorPluginObjectHandler OnMinorMessage3
    {
        add { lock (s_Lock) s_MinorMessage3 += value; }
        remove { lock (s_Lock) s_MinorMessage3 -= value; }
    }

    static MinorPluginStringHandler s_MinorMessage4;
    public static event MinorPluginStringHandler OnMinorMessage4
    {
        add { lock (s_Lock) s_MinorMessage4 += value; }
        remove { lock (s_Lock) s_MinorMessage4 -= value; }
    }

    static MinorPluginHandler s_MinorMessage5;
    public static event MinorPluginHandler OnMinorMessage5
    {
        add { lock (s_Lock) s_MinorMessage5 += value; }
        remove { lock (s_Lock) s_MinorMessage5 -= value; }
    }

    void Awake()
    {
        gameObject.name = GetType().Name;
        DontDestroyOnLoad(gameObject);
    }

    public void minorMessage1(string text)
    {
        MinorPluginStringHandler handlers = s_MinorMessage1;
        if (handlers != null)
            handlers(text);
    }

    public void minorMessage2(string text)
    {
        MinorPluginStringHandler handlers = s_MinorMessage2;
        if (handlers != null)
            handlers(text);
    }

    public void minorMessage3(string text)
    {
        MinorPluginObjectHandler handlers = s_MinorMessage3;
        if (handlers != null)
            handlers(PluginJson.Decode(text));
    }

    public void minorMessage4(string text)
    {
        MinorPluginStringHandler handlers = s_MinorMessage4;
        if (handlers != null)
            handlers(text);
    }

    public void minorMessage5(string text)
    {
        MinorPluginHandler handlers = s_MinorMessage5;
        if (handlers != null)
            handlers();
    }
}
