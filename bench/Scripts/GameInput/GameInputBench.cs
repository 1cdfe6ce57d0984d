using System.Collections.Generic;
using QuarnEngine;

// The managed half of the game input benchmark: handlers that consume
// nothing, offered the engine's touches by the input controller's Poll, and
// the same events offered to the same delegates by a plain loop over arrays.
public static class GameInputBench
{
    class Listener
    {
        public int heard;

        public bool Handle(InputEvent kind, Vector2 position)
        {
            heard++;
            return false;
        }
    }

    static readonly List<Listener> s_Listeners = new List<Listener>();
    static InputCallback[] s_Delegates = new InputCallback[0];
    static readonly InputEvent[] s_Kinds = new InputEvent[10];
    static readonly Vector2[] s_Positions = new Vector2[10];
    static readonly List<GameObject> s_Objects = new List<GameObject>();

    // count handlers at priorities 0 .. count - 1.
    public static void MakeHandlers(int count)
    {
        s_Delegates = new InputCallback[count];
        for (int i = 0; i < count; i++)
        {
            Listener listener = new Listener();
            s_Listeners.Add(listener);
            s_Delegates[i] = listener.Handle;
            InputController.Instance.AddHandler(s_Delegates[i], i);
        }
    }

    // The events the baseline offers: what the engine's touches are now.
    public static void CopyTouches()
    {
        for (int i = 0; i < s_Kinds.Length; i++)
        {
            s_Kinds[i] = InputEvent.Held;
            s_Positions[i] = new Vector2(10 * i, 100);
        }
        for (int i = 0; i < Input.touchCount && i < s_Kinds.Length; i++)
        {
            Touch touch = Input.GetTouch(i);
            s_Kinds[i] = touch.phase == TouchPhase.Began ? InputEvent.Down : InputEvent.Held;
            s_Positions[i] = touch.position;
        }
    }

    // count buttons (a toggle, a click and a hold in turn) under a pixel
    // camera, in a row across the touches.
    public static void MakeButtons(int count)
    {
        GameObject cameraObject = new GameObject("BenchCamera");
        cameraObject.AddComponent<Camera>().orthographic = true;
        cameraObject.AddComponent<SpriteCamera>();
        cameraObject.transform.position = new Vector3(0, 0, -10);
        s_Objects.Add(cameraObject);
        for (int i = 0; i < count; i++)
        {
            GameObject go = new GameObject("BenchButton" + i);
            go.transform.parent = cameraObject.transform;
            go.transform.position = new Vector3(6 * i, 90, 0);
            InputButton button = go.AddComponent<InputButton>();
            button.Mode = (ButtonMode)(i % 3);
            button.Size = new Vector2(6, 20);
            s_Objects.Add(go);
        }
    }

    public static void Poll()
    {
        InputController.Instance.Poll();
    }

    // Every event to every delegate, as the controller would with nothing consumed.
    public static void PlainLoop()
    {
        InputCallback[] delegates = s_Delegates;
        for (int e = 0; e < s_Kinds.Length; e++)
        {
            for (int h = 0; h < delegates.Length; h++)
            {
                if (delegates[h](s_Kinds[e], s_Positions[e]))
                    break;
            }
        }
    }

    public static void Clear()
    {
        InputController.Instance.ClearHandlers();
        s_Listeners.Clear();
        s_Delegates = new InputCallback[0];
        foreach (GameObject go in s_Objects)
            Object.DestroyImmediate(go);
        s_Objects.Clear();
    }

    public static long AllocatedBytes()
    {
        return System.GC.GetAllocatedBytesForCurrentThread();
    }
}
