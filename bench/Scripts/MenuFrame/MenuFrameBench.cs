using QuarnEngine;

// The managed half of the menu frame benchmark: the menu level's scripts (the
// menu screen with its status labels, the keyboard cursor over four nodes, a
// blinker and a 25-row list kept coasting) beside the same objects with those
// scripts disabled. The benchmark calls a step after every frame of either.
// The status labels ask the device's friends and chatter services, logged out.
public static class MenuFrameBench
{
    public const int Rows = 25;

    static GameObject[] s_Objects = new GameObject[0];
    static ScrollingContainer s_List;
    static float s_Kick = 1000.0f;

    public static void MakeMenu()
    {
        Make(true);
    }

    public static void MakeDisabled()
    {
        Make(false);
    }

    static void Make(bool enabled)
    {
        GameObject labels = new GameObject("Labels");
        foreach (string name in new[] { MenuScreen.FacebookStatusLabelObject, MenuScreen.TwitterStatusLabelObject })
        {
            GameObject go = new GameObject(name);
            go.transform.parent = labels.transform;
            go.AddComponent<TextLabel>();
        }
        GameObject menuObject = new GameObject("Menu");
        menuObject.active = enabled;
        menuObject.AddComponent<MenuScreen>();

        GameObject camera = new GameObject("PixelCamera");
        camera.AddComponent<Camera>().orthographic = true;
        camera.AddComponent<SpriteCamera>();
        GameObject nodes = new GameObject("Nodes");
        nodes.transform.parent = camera.transform;
        MenuNode[] grid = new MenuNode[4];
        for (int i = 0; i < 4; i++)
        {
            GameObject go = new GameObject("Node" + i);
            go.transform.parent = nodes.transform;
            go.transform.position = new Vector3(100 + 150 * (i % 2), 100 - 40 * (i / 2), 0);
            go.AddComponent<InputButton>().Mode = ButtonMode.Click;
            grid[i] = go.AddComponent<MenuNode>();
        }
        for (int i = 0; i < 4; i++)
        {
            grid[i].Links[1] = grid[(i + 2) % 4].gameObject;
            grid[i].Links[3] = grid[i ^ 1].gameObject;
        }
        GameObject cursorObject = new GameObject("Cursor");
        cursorObject.active = enabled;
        GameObject pointer = new GameObject("Pointer");
        pointer.transform.parent = cursorObject.transform;
        MenuCursor cursor = cursorObject.AddComponent<MenuCursor>();
        cursor.Pointer = pointer.transform;
        MenuCursor.Entry entry = new MenuCursor.Entry();
        entry.FirstNode = grid[0].gameObject;
        cursor.Entries = new MenuCursor.Entry[] { entry };
        cursor.CurrentNode = grid[0].gameObject;
        cursor.Target = new Vector3(250, 60, 0);

        GameObject blinkObject = new GameObject("Blink");
        blinkObject.AddComponent<MeshRenderer>();
        GameObject label = new GameObject(Blinker.LabelChildName);
        label.transform.parent = blinkObject.transform;
        label.AddComponent<MeshRenderer>();
        Blinker blinker = blinkObject.AddComponent<Blinker>();
        blinker.enabled = enabled;

        GameObject listObject = new GameObject("List");
        s_List = listObject.AddComponent<ScrollingContainer>();
        GameObject template = new GameObject("Row");
        template.transform.parent = listObject.transform;
        template.transform.localPosition = new Vector3(0, -30, 0);
        for (int i = 0; i < Rows; i++)
            s_List.AddItem(template.transform, i.ToString());
        Object.Destroy(template);
        s_List.enabled = enabled;

        s_Objects = new GameObject[] { labels, menuObject, camera, cursorObject, blinkObject, listObject };
    }

    // After each frame: the list is pushed again before it comes to rest,
    // the other way each time, so that it keeps coasting.
    public static void Step()
    {
        if (s_List != null && s_List.enabled && Mathf.Abs(s_List.velocity) < 50.0f)
        {
            s_List.velocity = s_Kick;
            s_Kick = -s_Kick;
        }
    }

    public static bool Coasting()
    {
        return s_List != null && s_List.velocity != 0.0f;
    }

    public static void Clear()
    {
        foreach (GameObject go in s_Objects)
            Object.Destroy(go);
        // Without a stored identity the menu's start registers the device: the
        // request never answers here, and its host would outlive the case and
        // weigh on every later one.
        foreach (Object host in Object.FindObjectsOfType(typeof(CoroutineHost)))
            Object.Destroy(((Component)host).gameObject);
        s_Objects = new GameObject[0];
        s_List = null;
        MenuScreen.Instance = null;
    }

    static long s_AllocationMark;

    // Returns nothing: a returned count would be boxed after the reading and
    // counted against the frames.
    public static void MarkAllocations()
    {
        s_AllocationMark = System.GC.GetAllocatedBytesForCurrentThread();
    }

    public static long AllocatedSinceMark()
    {
        return System.GC.GetAllocatedBytesForCurrentThread() - s_AllocationMark;
    }
}
