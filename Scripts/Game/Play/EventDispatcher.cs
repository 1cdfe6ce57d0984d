using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// A listener of game events: the event's name and its payload (see GameEvents
// for each event's payload type).
public delegate void GameEventHandler(string eventName, object data);

// The names of the game's events. Senders and listeners use these and nothing
// else, so a name is the same string at both ends.
public static class GameEvents
{
    public const string BallSpawned = Literals.BallSpawned;                    // Ball
    public const string BallPushed = Literals.BallPushed;                      // Ball
    public const string BallFalling = Literals.BallFalling;                    // Ball
    public const string BallNearFloor = Literals.BallNearFloor;                // Ball
    public const string BallBounced = Literals.BallBounced;                    // Ball
    public const string BallMissed = Literals.BallMissed;                      // Ball
    public const string BallLost = Literals.BallLost;                          // Ball
    public const string ComboScored = Literals.ComboScored;                    // BallCombo
    public const string SessionReset = Literals.SessionReset;                  // null
    public const string GameOver = Literals.GameOver;                          // boxed int: the final score
    public const string FirstPlayerJoined = Literals.FirstPlayerJoined;        // null
    public const string FirstBallJoined = Literals.FirstBallJoined;            // null
    public const string SecondPlayerJoined = Literals.SecondPlayerJoined;      // null
    public const string SecondBallJoined = Literals.SecondBallJoined;          // null
    public const string TutorialStarted = Literals.TutorialStarted;            // null
    public const string TutorialJoinPrompt = Literals.TutorialJoinPrompt;      // null
    public const string TutorialCompleted = Literals.TutorialCompleted;        // null
    public const string FacebookUserLoaded = Literals.FacebookUserLoaded;      // null
    public const string FacebookLoggedOut = Literals.FacebookLoggedOut;        // null
    public const string FriendScoreReceived = Literals.FriendScoreReceived;    // (user identifier, score) pair
    public const string HighscoreReceived = Literals.HighscoreReceived;        // boxed int: the entry's score
    public const string ComboInfoRequested = Literals.ComboInfoRequested;      // null
}

// The game's event bus: synchronous delivery on the main thread, to the
// listeners of a name in the order they registered.
//
// One bus serves the whole run. The sound manager and the high-score
// providers outlive level loads and register once, so the bus must outlive
// them too: the first dispatcher (found in the level or made on demand) is
// kept across loads and any later level's dispatcher removes itself.
// Listeners whose object was destroyed with its level are skipped and dropped.
public class EventDispatcher : MonoBehaviour
{
    const string kObjectName = "EventDispatcher";
    const string kAddWhileDispatchingError = "EventDispatcher: a listener cannot be added while an event is being dispatched";
    const string kIncompleteListenerError = "EventDispatcher: a listener needs an event name and a handler";
    const string kNoCurrentListenerError = "EventDispatcher: RemoveCurrentListener called outside a listener";
    const string kRemovedPrefix = "EventDispatcher: removed ";
    const string kRemovedInfix = " listener(s) after dispatching ";

    public struct EventHandlerPair
    {
        public string eventName;
        public GameEventHandler handler;

        public EventHandlerPair(string eventName, GameEventHandler handler)
        {
            this.eventName = eventName;
            this.handler = handler;
        }
    }

    static EventDispatcher s_Instance;
    // Listeners that arrived through AddListenerWhenLive while there was no
    // bus, in their order; they join the bus as it is made.
    static string[] s_WaitingNames;
    static GameEventHandler[] s_WaitingHandlers;
    static int s_WaitingCount;
    // Set by the player in a run that a touch script drives: every dispatched
    // event is logged with its frame. Such a run moves its clock on by exactly
    // one sixtieth of a second a frame, so the frame is the time since start-up
    // in sixtieths.
    static bool s_LogEvents = false;

    // The listeners of one event name, in registration order. Beside each
    // handler, the engine object it is bound to (null for a static method or
    // a plain object), found once as it registers: a dispatch tests every
    // listener's object, and finding it through the handler is a chain of
    // dependent reads (target, its type, the type's ancestors) that cost more
    // than the call. Plain arrays rather than a generic list: the list's
    // indexer is a call into the class library for every listener.
    sealed class ListenerList
    {
        public GameEventHandler[] handlers = new GameEventHandler[4];
        public Object[] objects = new Object[4];
        public int count;

        public void Add(GameEventHandler handler)
        {
            if (count == handlers.Length)
            {
                GameEventHandler[] grownHandlers = new GameEventHandler[count * 2];
                Object[] grownObjects = new Object[count * 2];
                System.Array.Copy(handlers, grownHandlers, count);
                System.Array.Copy(objects, grownObjects, count);
                handlers = grownHandlers;
                objects = grownObjects;
            }
            handlers[count] = handler;
            objects[count] = handler.Target as Object;
            count++;
        }

        // The first registration equal to handler (the same object and
        // method), as a list's Remove finds it.
        public void Remove(GameEventHandler handler)
        {
            for (int i = 0; i < count; i++)
            {
                if (handlers[i].Equals(handler))
                {
                    count--;
                    System.Array.Copy(handlers, i + 1, handlers, i, count - i);
                    System.Array.Copy(objects, i + 1, objects, i, count - i);
                    handlers[count] = null;
                    objects[count] = null;
                    return;
                }
            }
        }
    }

    List<EventHandlerPair> pendingRemovals = new List<EventHandlerPair>();
    // Event name to its ListenerList. A generic table keyed by strings would
    // build the runtime's default string comparer, by reflection, the first
    // time one is made: a few milliseconds of the first level's load, and this
    // bus is made with it.
    Hashtable listeners = new Hashtable();
    // Dispatches running now: a listener may dispatch another event.
    int depth;
    // The listener being called: its event, its list and its place in it
    // (-1 outside a listener). Only the place changes from one listener to
    // the next, which keeps a dispatch cheap.
    string m_CurrentName;
    ListenerList m_CurrentList;
    int m_CurrentIndex = -1;
    // The last name looked up; senders pass the same constant strings.
    string m_LastName;
    ListenerList m_LastList;

    public static EventDispatcher Instance
    {
        get
        {
            if (s_Instance == null)
            {
                EventDispatcher found = (EventDispatcher)Object.FindObjectOfType(typeof(EventDispatcher));
                if (found == null)
                    found = new GameObject(kObjectName).AddComponent<EventDispatcher>();
                Keep(found);
            }
            return s_Instance;
        }
    }

    // True from the start of a dispatch until its listeners have all been
    // called, nested dispatches included.
    public bool isDispatching
    {
        get { return depth > 0; }
    }

    static void Keep(EventDispatcher dispatcher)
    {
        s_Instance = dispatcher;
        Object.DontDestroyOnLoad(dispatcher.gameObject);
        int count = s_WaitingCount;
        s_WaitingCount = 0;
        for (int i = 0; i < count; i++)
        {
            dispatcher.AddListener(s_WaitingNames[i], s_WaitingHandlers[i]);
            s_WaitingNames[i] = null;
            s_WaitingHandlers[i] = null;
        }
    }

    // A listener that only waits for events: nothing can reach it before an
    // event is dispatched, and a dispatch makes the bus, so without a bus it
    // waits for one instead of making it (a game object, a component and the
    // bus's first table, a part of the first level's load when a listener
    // there is the bus's only user). It then comes before every listener
    // added to the bus, as it would have.
    public static void AddListenerWhenLive(string eventName, GameEventHandler handler)
    {
        if (s_Instance != null)
        {
            s_Instance.AddListener(eventName, handler);
            return;
        }
        if (eventName == null || handler == null)
        {
            Debug.LogError(kIncompleteListenerError);
            return;
        }
        if (s_WaitingNames == null || s_WaitingCount == s_WaitingNames.Length)
        {
            int size = s_WaitingNames == null ? 8 : s_WaitingNames.Length * 2;
            string[] names = new string[size];
            GameEventHandler[] handlers = new GameEventHandler[size];
            for (int i = 0; i < s_WaitingCount; i++)
            {
                names[i] = s_WaitingNames[i];
                handlers[i] = s_WaitingHandlers[i];
            }
            s_WaitingNames = names;
            s_WaitingHandlers = handlers;
        }
        s_WaitingNames[s_WaitingCount] = eventName;
        s_WaitingHandlers[s_WaitingCount] = handler;
        s_WaitingCount++;
    }

    void Awake()
    {
        if (s_Instance == null)
            Keep(this);
        else if (s_Instance != this)
            Destroy(this);
    }

    static int LoggedFrame()
    {
        return Mathf.RoundToInt(Time.realtimeSinceStartup * 60.0f);
    }

    static void LogEvent(string eventName, object data)
    {
        BallCombo combo = data as BallCombo;
        string payload = combo != null ? combo.Name : (data is int ? data.ToString() : null);
        Debug.Log("Game event " + eventName + " at frame " + LoggedFrame() + (payload != null ? " (" + payload + ")" : ""));
    }

    // In a run whose events are logged, a step of play that no event
    // announces (a beat, a message shown), logged the same way:
    // "Game <what> at frame N" and " (<detail>)" when there is one.
    public static void LogStep(string what, string detail = null)
    {
        if (s_LogEvents)
            Debug.Log("Game " + what + " at frame " + LoggedFrame() + (detail != null ? " (" + detail + ")" : ""));
    }

    public void AddListener(string eventName, GameEventHandler handler)
    {
        if (depth > 0)
        {
            Debug.LogError(kAddWhileDispatchingError);
            return;
        }
        if (eventName == null || handler == null)
        {
            Debug.LogError(kIncompleteListenerError);
            return;
        }
        ListenerList list = (ListenerList)listeners[eventName];
        if (list == null)
        {
            list = new ListenerList();
            listeners.Add(eventName, list);
        }
        list.Add(handler);
    }

    public void RemoveListener(string eventName, GameEventHandler handler)
    {
        if (depth > 0)
        {
            pendingRemovals.Add(new EventHandlerPair(eventName, handler));
            return;
        }
        ListenerList list = eventName != null ? (ListenerList)listeners[eventName] : null;
        if (list != null)
            list.Remove(handler);
    }

    // Only inside a listener: removes that listener once every listener of
    // the running dispatch was called.
    public void RemoveCurrentListener()
    {
        EventHandlerPair current = currentPair;
        if (current.eventName == null || current.handler == null)
        {
            Debug.LogError(kNoCurrentListenerError);
            return;
        }
        pendingRemovals.Add(current);
    }

    // The event name and listener being called right now; both null outside
    // a listener.
    public EventHandlerPair currentPair
    {
        get
        {
            if (m_CurrentIndex < 0)
                return new EventHandlerPair(null, null);
            return new EventHandlerPair(m_CurrentName, m_CurrentList.handlers[m_CurrentIndex]);
        }
    }

    ListenerList Find(string eventName)
    {
        if (ReferenceEquals(eventName, m_LastName))
            return m_LastList;
        ListenerList list = eventName != null ? (ListenerList)listeners[eventName] : null;
        if (list == null)
            return null;
        m_LastName = eventName;
        m_LastList = list;
        return list;
    }

    public void Dispatch(string eventName, object data)
    {
        if (s_LogEvents)
            LogEvent(eventName, data);
        ListenerList list = Find(eventName);
        if (list == null)
            return;
        string outerName = m_CurrentName;
        ListenerList outerList = m_CurrentList;
        int outerIndex = m_CurrentIndex;
        m_CurrentName = eventName;
        m_CurrentList = list;
        depth++;
        try
        {
            // Nothing is added or removed while any dispatch runs, so the
            // live list holds still under the walk.
            GameEventHandler[] handlers = list.handlers;
            Object[] objects = list.objects;
            int count = list.count;
            for (int i = 0; i < count; i++)
            {
                // A listener bound to an engine object that no longer
                // exists; static methods and plain objects are always live.
                Object bound = objects[i];
                if ((object)bound != null && bound == null)
                {
                    pendingRemovals.Add(new EventHandlerPair(eventName, handlers[i]));
                    continue;
                }
                m_CurrentIndex = i;
                // A nested dispatch puts the three back as it found them.
                handlers[i](eventName, data);
            }
        }
        finally
        {
            m_CurrentName = outerName;
            m_CurrentList = outerList;
            m_CurrentIndex = outerIndex;
            depth--;
            if (depth == 0 && pendingRemovals.Count > 0)
                ApplyRemovals(eventName);
        }
    }

    void ApplyRemovals(string eventName)
    {
        int count = pendingRemovals.Count;
        for (int i = 0; i < count; i++)
            RemoveListener(pendingRemovals[i].eventName, pendingRemovals[i].handler);
        pendingRemovals.Clear();
        Debug.Log(kRemovedPrefix + count + kRemovedInfix + eventName);
    }
}
