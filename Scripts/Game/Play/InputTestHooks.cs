using QuarnEngine;

// Members that scene buttons bind to by name, each of which only stores a
// value or writes a log line, and a log of every finished swipe: a way to
// see the input layer work in a running scene. Nothing in the game calls it.
public class InputTestHooks : MonoBehaviour
{
    const string kButtonOnText = "Input hooks: the last sprite button is on";
    const string kButtonOffText = "Input hooks: the last sprite button is off";
    const string kStaticButtonOnText = "Input hooks (static): the last sprite button is on";
    const string kStaticButtonOffText = "Input hooks (static): the last sprite button is off";
    const string kFlagText = "Input hooks: flag set to ";
    const string kStaticFlagText = "Input hooks: static flag set to ";
    const string kSwipeText = "Input hooks: swipe of touch ";
    const string kSwipeLengthText = " ended after pixels: ";

    static bool s_StaticFlag;
    static int s_StaticCounter;

    public bool flag;
    public int counter;

    InputSwipe m_Swipe;

    void Start()
    {
        m_Swipe = FindObjectOfType(typeof(InputSwipe)) as InputSwipe;
        if (m_Swipe != null)
            m_Swipe.SwipeEnded += LogSwipe;
    }

    void OnDestroy()
    {
        if (m_Swipe != null)
            m_Swipe.SwipeEnded -= LogSwipe;
    }

    void LogSwipe(InputSwipe.Swipe swipe)
    {
        Debug.Log(kSwipeText + swipe.TouchId + kSwipeLengthText + swipe.Length);
    }

    static bool LastButtonOn()
    {
        SpriteButton last = SpriteButton.lastFired;
        return last != null && last.state;
    }

    public void LogButtonState()
    {
        Debug.Log(LastButtonOn() ? kButtonOnText : kButtonOffText);
    }

    public static void LogButtonStateStatic()
    {
        Debug.Log(LastButtonOn() ? kStaticButtonOnText : kStaticButtonOffText);
    }

    public bool Flag
    {
        get { return flag; }
        set
        {
            flag = value;
            Debug.Log(kFlagText + value);
        }
    }

    public static bool StaticFlag
    {
        get { return s_StaticFlag; }
        set
        {
            s_StaticFlag = value;
            Debug.Log(kStaticFlagText + value);
        }
    }

    // Whole seconds of engine time, rounded down.
    public int Seconds
    {
        get { return Mathf.FloorToInt(Time.time); }
    }

    // Engine time in milliseconds, rounded down.
    public static int Milliseconds
    {
        get { return Mathf.FloorToInt(Time.time * 1000.0f); }
    }

    public int Counter
    {
        get { return counter; }
        set { counter = value; }
    }

    public static int StaticCounter
    {
        get { return s_StaticCounter; }
        set { s_StaticCounter = value; }
    }

    public void IncrementCounter()
    {
        counter++;
    }

    public static void IncrementStaticCounter()
    {
        s_StaticCounter++;
    }
}
