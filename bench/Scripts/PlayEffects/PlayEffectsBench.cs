using System;
using System.Reflection;
using QuarnEngine;

// The managed half of the play effects benchmark: two mark trails of five
// marks stepped as a frame steps them, beside handing the same three arrays
// to two meshes; one event dispatched to 14 listeners, beside calling the 14
// listeners' delegates directly.
public static class PlayEffectsBench
{
    const string kEvent = "BallBounced";

    static MarkTrail[] s_Trails = new MarkTrail[0];
    static Action[] s_TrailSteps = new Action[0];
    static Mesh[] s_Meshes = new Mesh[0];
    static PlayEffectsListener[] s_Listeners = new PlayEffectsListener[0];
    static GameEventHandler[] s_Handlers = new GameEventHandler[0];
    static EventDispatcher s_Bus;

    static SpriteSet.Sprite Sprite(string name, float width, float height)
    {
        SpriteSet.Sprite sprite = new SpriteSet.Sprite();
        sprite.name = name;
        sprite.size = new Vector2(width, height);
        sprite.sourceSize = sprite.size;
        sprite.uvRect = new Rect(0.25f, 0.5f, width / 256, height / 128);
        return sprite;
    }

    // The benchmark registers SpriteSet's script first.
    public static void MakeTrails()
    {
        SpriteSet set = new SpriteSet();
        set.sprites.Add(Sprite(MarkTrail.MarkSpriteName, 16, 10));
        set.sprites.Add(Sprite(MarkTrail.MarkSpriteName + MarkTrail.MarkOlderSuffix, 12, 8));
        set.sprites.Add(Sprite("Push", 16, 10));
        set.sprites.Add(Sprite("Push" + MarkTrail.MarkOlderSuffix, 12, 8));
        MethodInfo update = typeof(MarkTrail).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic);
        s_Trails = new MarkTrail[2];
        s_TrailSteps = new Action[2];
        s_Meshes = new Mesh[2];
        for (int t = 0; t < 2; t++)
        {
            GameObject go = new GameObject("Marks" + t);
            go.active = false;
            go.AddComponent<MeshFilter>();
            MarkTrail trail = go.AddComponent<MarkTrail>();
            trail.spriteSet = set;
            go.active = true;
            for (int i = 0; i < 4; i++)
            {
                trail.ShowOverlay("Push");
                trail.AddMark();
            }
            trail.hideNewest = false;
            s_Trails[t] = trail;
            s_TrailSteps[t] = (Action)Delegate.CreateDelegate(typeof(Action), trail, update);
            s_Meshes[t] = new Mesh();
            s_Meshes[t].vertices = trail.vertices;
        }
    }

    // One frame of both trails.
    public static void StepTrails()
    {
        for (int t = 0; t < s_TrailSteps.Length; t++)
            s_TrailSteps[t]();
    }

    // The baseline: the trails' three arrays, as they stand, to two meshes.
    public static void WriteArrays()
    {
        for (int t = 0; t < s_Meshes.Length; t++)
        {
            MarkTrail trail = s_Trails[t];
            s_Meshes[t].vertices = trail.vertices;
            s_Meshes[t].uv = trail.uvs;
            s_Meshes[t].colors = trail.colors;
        }
    }

    public static void MakeListeners(int count)
    {
        s_Bus = EventDispatcher.Instance;
        s_Listeners = new PlayEffectsListener[count];
        s_Handlers = new GameEventHandler[count];
        for (int i = 0; i < count; i++)
        {
            s_Listeners[i] = new GameObject("Listener" + i).AddComponent<PlayEffectsListener>();
            s_Handlers[i] = s_Listeners[i].Hear;
            s_Bus.AddListener(kEvent, s_Handlers[i]);
        }
    }

    public static void DispatchMany(int times)
    {
        for (int n = 0; n < times; n++)
            s_Bus.Dispatch(kEvent, null);
    }

    // The baseline: the same delegates called one after another.
    public static void CallDirectly(int times)
    {
        GameEventHandler[] handlers = s_Handlers;
        for (int n = 0; n < times; n++)
        {
            for (int i = 0; i < handlers.Length; i++)
                handlers[i](kEvent, null);
        }
    }

    public static void Clear()
    {
        foreach (MarkTrail trail in s_Trails)
            QuarnEngine.Object.Destroy(trail.gameObject);
        foreach (Mesh mesh in s_Meshes)
            QuarnEngine.Object.Destroy(mesh);
        foreach (PlayEffectsListener listener in s_Listeners)
            QuarnEngine.Object.Destroy(listener.gameObject);
        if (s_Bus != null)
            QuarnEngine.Object.Destroy(s_Bus.gameObject);
        s_Trails = new MarkTrail[0];
        s_TrailSteps = new Action[0];
        s_Meshes = new Mesh[0];
        s_Listeners = new PlayEffectsListener[0];
        s_Handlers = new GameEventHandler[0];
        s_Bus = null;
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }
}

// A listener that is a behaviour, as the game's listeners are.
public class PlayEffectsListener : MonoBehaviour
{
    public int heard;

    public void Hear(string eventName, object data)
    {
        heard++;
    }
}
