using QuarnEngine;

public delegate void ExtraPluginHandler();
public delegate void ExtraPluginStringHandler(string text);
public delegate void ExtraPluginObjectHandler(object value);

// A receiver of plug-in callbacks for a native component this player does
// not carry: its message names stand for that component's, and nothing sends
// to them here. It follows the scoreboard receiver's rules: class-wide
// events under one lock, a JSON payload decoded only when someone listens.
public class ExtraPluginManager : MonoBehaviour
{
    static readonly object s_Lock = new object();

    static ExtraPluginHandler s_ExtraMessage1;
    public static event ExtraPluginHandler OnExtraMessage1
    {
        add { lock (s_Lock) s_ExtraMessage1 += value; }
        remove { lock (s_Lock) s_ExtraMessage1 -= value; }
    }

    static ExtraPluginStringHandler s_ExtraMessage2;
    public static event ExtraPluginStringHandler OnExtraMessage2
    {
        add { lock (s_Lock) s_ExtraMessage2 += value; }
        remove { lock (s_Lock) s_ExtraMessage2 -= value; }
    }

    static ExtraPluginHandler s_ExtraMessage3;
    public static event ExtraPluginHandler OnExtraMessage3
    {
        add { lock (s_Lock) s_ExtraMessage3 += value; }
        remove { lock (s_Lock) s_ExtraMessage3 -= value; }
    }

    static ExtraPluginHandler s_ExtraMessage4;
    public static event ExtraPluginHandler OnExtraMessage4
    {
        add { lock (s_Lock) s_ExtraMessage4 += value; }
        remove { lock (s_Lock) s_ExtraMessage4 -= value; }
    }

    static ExtraPluginStringHandler s_ExtraMessage5;
    public static event ExtraPluginStringHandler OnExtraMessage5
    {
        add { lock (s_Lock) s_ExtraMessage5 += value; }
        remove { lock (s_Lock) s_ExtraMessage5 -= value; }
    }

    static ExtraPluginObjectHandler s_ExtraMessage6;
    public static event ExtraPluginObjectHandler OnExtraMessage6
    {
        add { lock (s_Lock) s_ExtraMessage6 += value; }
        remove { lock (s_Lock) s_ExtraMessage6 -= value; }
    }

    static ExtraPluginStringHandler s_ExtraMessage7;
    public static event ExtraPluginStringHandler OnExtraMessage7
    {
        add { lock (s_Lock) s_ExtraMessage7 += value; }
        remove { lock (s_Lock) s_ExtraMessage7 -= value; }
    }

    static ExtraPluginHandler s_ExtraMessage8;
    public static event ExtraPluginHandler OnExtraMessage8
    {
        add { lock (s_Lock) s_ExtraMessage8 += value; }
        remove { lock (s_Lock) s_ExtraMessage8 -= value; }
    }

    static ExtraPluginStringHandler s_ExtraMessage9;
    public static event ExtraPluginStringHandler OnExtraMessage9
    {
        add { lock (s_Lock) s_ExtraMessage9 += value; }
        remove { lock (s_Lock) s_ExtraMessage9 -= value; }
    }

    void Awake()
    {
        gameObject.name = GetType().Name;
        DontDestroyOnLoad(gameObject);
    }

    public void extraMessage1(string text)
    {
        ExtraPluginHandler handlers = s_ExtraMessage1;
        if (handlers != null)
            handlers();
    }

    public void extraMessage2(string text)
    {
        ExtraPluginStringHandler handlers = s_ExtraMessage2;
        if (handlers != null)
            handlers(text);
    }

    public void extraMessage3(string text)
    {
        ExtraPluginHandler handlers = s_ExtraMessage3;
        if (handlers != null)
            handlers();
    }

    public void extraMessage4(string text)
    {
        ExtraPluginHandler handlers = s_ExtraMessage4;
        if (handlers != null)
            handlers();
    }

    public void extraMessage5(string text)
    {
        ExtraPluginStringHandler handlers = s_ExtraMessage5;
        if (handlers != null)
            handlers(text);
    }

    public void extraMessage6(string text)
    {
        ExtraPluginObjectHandler handlers = s_ExtraMessage6;
        if (handlers != null)
            handlers(PluginJson.Decode(text));
    }

    public void extraMessage7(string text)
    {
        ExtraPluginStringHandler handlers = s_ExtraMessage7;
        if (handlers != null)
            handlers(text);
    }

    public void extraMessage8(string text)
    {
        ExtraPluginHandler handlers = s_ExtraMessage8;
        if (handlers != null)
            handlers();
    }

    public void extraMessage9(string text)
    {
        ExtraPluginStringHandler handlers = s_ExtraMessage9;
        if (handlers != null)
            handlers(text);
    }
}
