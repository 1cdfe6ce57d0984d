using System;
using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;

// One placed sprite of an exported arrangement.
[Serializable]
public class SceneObjectEntry
{
    public string name;
    public Vector2 position;
    // Degrees about z.
    public float rotation;
    public Vector2 scale;
}

// A sprite arrangement as plain data, which SceneObjectBuilder.Import builds again.
[Serializable]
public class SceneObjectData
{
    public string name;
    public SpriteSet spriteSet;
    public List<SceneObjectEntry> entries = new List<SceneObjectEntry>();
    // The builder's world z.
    public float depth;
}

// Dresses a level with sprites of one sprite set: each placed sprite is a
// game object under a root the builder owns, with an edge and a fill mesh
// child. An object's index in objects is its handle in every operation.
public class SceneObjectBuilder : MonoBehaviour
{
    public const string SceneRootSuffix = Literals.SceneRootSuffix;
    public const string BadObjectIndexWarning = Literals.BadObjectIndexWarning;
    public const string RepeatLimitWarning = Literals.RepeatLimitWarning;
    public const string MissingSpriteSetWarning = Literals.MissingSpriteSetWarning;
    public const string BrokenObjectWarning = Literals.BrokenObjectWarning;
    public const string ImportNoSpriteSetError = Literals.ImportNoSpriteSetError;
    public const string ImportMissingSpriteWarning = Literals.ImportMissingSpriteWarning;

    public GameObject sceneRoot;
    public List<GameObject> objects = new List<GameObject>();
    public SpriteSet spriteSet;
    // Below this quality level the placed objects are hidden.
    public int minQualityLevel = 2;
    // World units; a repeated duplication ends at the first copy wholly outside.
    public Rect bounds = new Rect(0, 0, 0, 0);

    static readonly Vector3[] s_Steps = { new Vector3(-1, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 0, 0), new Vector3(0, -1, 0) };

    void Start()
    {
        if (minQualityLevel > (int)QualitySettings.currentLevel)
            SetHidden(true);
    }

    void Update()
    {
        if (sceneRoot != null)
            sceneRoot.transform.position = transform.position;
    }

    public void ResetRoot()
    {
        if (sceneRoot != null)
            Object.DestroyImmediate(sceneRoot);
        sceneRoot = new GameObject(gameObject.name + SceneRootSuffix);
        sceneRoot.hideFlags = HideFlags.NotEditable;
        sceneRoot.transform.position = transform.position;
        HelperRoot.Attach(sceneRoot.transform);
    }

    public void Rebuild()
    {
        objects.Clear();
        ResetRoot();
    }

    public void SetSpriteSet(SpriteSet set)
    {
        spriteSet = set;
        Rebuild();
    }

    public int AddSprite(SpriteSet.Sprite sprite, Vector2 position)
    {
        GameObject placed = new GameObject(sprite.name);
        placed.transform.parent = sceneRoot != null ? sceneRoot.transform : null;
        placed.transform.localPosition = new Vector3(position.x, position.y, 0);
        AttachChildren(placed, sprite);
        Camera main = Camera.main;
        if (main != null)
        {
            float d = transform.position.z - main.transform.position.z;
            Vector3 a = main.ScreenToWorldPoint(new Vector3(sprite.pixelSize.x, sprite.pixelSize.y, d));
            Vector3 b = main.ScreenToWorldPoint(new Vector3(0, 0, d));
            placed.transform.localScale = new Vector3(a.x - b.x, a.y - b.y, 1);
        }
        else
        {
            float w = sprite.pixelSize.x, h = sprite.pixelSize.y;
            placed.transform.localScale = new Vector3(h != 0 ? 10 * w / h : 0, 10, 1);
        }
        placed.hideFlags = HideFlags.NotEditable;
        objects.Add(placed);
        return objects.Count - 1;
    }

    void AttachChildren(GameObject placed, SpriteSet.Sprite sprite)
    {
        if (sprite.edgeData != null && sprite.edgeData.elements != null && sprite.edgeData.elements.Length > 0)
            AttachChild(placed, GridSceneBuilder.EdgeLayerChildName, spriteSet != null ? spriteSet.GetMaterial() : null, sprite.edgeMesh);
        if (sprite.fillData != null && sprite.fillData.elements != null && sprite.fillData.elements.Length > 0)
            AttachChild(placed, GridSceneBuilder.FillLayerChildName, spriteSet != null ? spriteSet.GetAlternateMaterial() : null, sprite.fillMesh);
    }

    static void AttachChild(GameObject placed, string name, Material material, Mesh mesh)
    {
        GameObject child = new GameObject(name);
        child.AddComponent<MeshRenderer>().sharedMaterial = material;
        child.AddComponent<MeshFilter>().sharedMesh = mesh;
        child.transform.parent = placed.transform;
        child.transform.localPosition = Vector3.zero;
        child.transform.localScale = Vector3.one;
        child.transform.localRotation = Quaternion.identity;
        child.hideFlags = HideFlags.NotEditable;
    }

    public void ReplaceSprite(SpriteSet.Sprite sprite, int index)
    {
        GameObject placed = objects[index];
        placed.name = sprite.name;
        DestroyChild(placed, GridSceneBuilder.FillLayerChildName);
        DestroyChild(placed, GridSceneBuilder.EdgeLayerChildName);
        AttachChildren(placed, sprite);
    }

    static void DestroyChild(GameObject placed, string name)
    {
        Transform child = placed.transform.Find(name);
        if (child != null)
            Object.DestroyImmediate(child.gameObject);
    }

    public void SetPosition(int index, Vector2 position)
    {
        objects[index].transform.localPosition = new Vector3(position.x, position.y, 0);
    }

    public void MoveBy(int index, Vector2 delta)
    {
        objects[index].transform.localPosition += new Vector3(delta.x, delta.y, 0);
    }

    public void MoveAll(Vector2 delta)
    {
        for (int i = 0; i < objects.Count; i++)
            MoveBy(i, delta);
    }

    // The z scale becomes 0.
    public void SetScale(int index, Vector2 scale)
    {
        objects[index].transform.localScale = new Vector3(scale.x, scale.y, 0);
    }

    public void SetRotation(int index, float degrees)
    {
        objects[index].transform.localRotation = Quaternion.Euler(0, 0, degrees);
    }

    public Vector2 GetPosition(int index)
    {
        Vector3 p = objects[index].transform.localPosition;
        return new Vector2(p.x, p.y);
    }

    public Vector3 GetWorldPosition(int index)
    {
        return objects[index].transform.position;
    }

    public Vector2 GetScale(int index)
    {
        Vector3 s = objects[index].transform.localScale;
        return new Vector2(s.x, s.y);
    }

    public float GetRotation(int index)
    {
        return objects[index].transform.localRotation.eulerAngles.z;
    }

    public string GetName(int index)
    {
        return objects[index].name;
    }

    // World positions of the object's local unit square, counter-clockwise from its origin.
    public void GetCorners(int index, out Vector3 a, out Vector3 b, out Vector3 c, out Vector3 d)
    {
        Corners(objects[index].transform, out a, out b, out c, out d);
    }

    static void Corners(Transform t, out Vector3 a, out Vector3 b, out Vector3 c, out Vector3 d)
    {
        a = t.TransformPoint(new Vector3(0, 0, 0));
        b = t.TransformPoint(new Vector3(1, 0, 0));
        c = t.TransformPoint(new Vector3(1, 1, 0));
        d = t.TransformPoint(new Vector3(0, 1, 0));
    }

    public int ObjectCount()
    {
        return objects.Count;
    }

    public void SetBounds(Rect area)
    {
        bounds = area;
    }

    // The first object whose unit square holds the point, preferring any
    // object to skip; -1 when none does.
    public int PickAt(Vector2 point, int skip)
    {
        Vector3 p = transform.TransformPoint(new Vector3(point.x, point.y, 0));
        int skipped = -1;
        for (int i = 0; i < objects.Count; i++)
        {
            if (objects[i] == null)
                continue;
            Vector3 q = objects[i].transform.InverseTransformPoint(p);
            if (q.x < 0 || q.x > 1 || q.y < 0 || q.y > 1)
                continue;
            if (i != skip)
                return i;
            skipped = i;
        }
        return skipped;
    }

    // One copy a step of the object's own size to the side (repeat: until
    // a copy lies wholly outside bounds, which is kept); the last copy's index.
    public int DuplicateInDirection(int index, int direction, bool repeat)
    {
        if (index < 0 || index >= objects.Count)
        {
            Debug.LogWarning(BadObjectIndexWarning + index);
            return -1;
        }
        Vector3 step = s_Steps[direction & 3];
        for (int pass = 0; pass < 1000; pass++)
        {
            Transform source = objects[index].transform;
            GameObject copy = (GameObject)Object.Instantiate(source.gameObject, source.position, source.rotation);
            copy.name = source.gameObject.name;
            copy.transform.position = source.TransformPoint(step);
            bool last = !repeat || Outside(copy.transform);
            copy.transform.parent = source.parent;
            objects.Add(copy);
            index = objects.Count - 1;
            if (last)
                break;
        }
        return index;
    }

    bool Outside(Transform t)
    {
        Vector3 a, b, c, d;
        Corners(t, out a, out b, out c, out d);
        Vector3[] corners = { a, b, c, d };
        bool left = true, right = true, below = true, above = true;
        foreach (Vector3 p in corners)
        {
            left &= p.x < bounds.x;
            right &= p.x > bounds.x + bounds.width;
            below &= p.y < bounds.y;
            above &= p.y > bounds.y + bounds.height;
        }
        return left || right || below || above;
    }

    // Repeats the whole group to the right until its right edge reaches x.
    public void RepeatToX(float x)
    {
        Bounds b = ToolkitUtils.GetCombinedBounds(objects.ToArray());
        float groupWidth = b.size.x;
        if (!(groupWidth > 0))
            return;
        float right = b.max.x;
        List<GameObject> copies = new List<GameObject>();
        int originals = objects.Count;
        int step = 0, budget = 10000;
        while (right < x)
        {
            budget--;
            if (budget <= 0)
            {
                Debug.LogWarning(RepeatLimitWarning);
                break;
            }
            step++;
            for (int i = 0; i < originals; i++)
            {
                GameObject o = objects[i];
                if (o == null)
                    continue;
                Transform t = o.transform;
                GameObject copy = (GameObject)Object.Instantiate(o, t.position + new Vector3(groupWidth * step, 0, 0), t.rotation);
                copy.name = o.name;
                copy.transform.parent = t.parent;
                copies.Add(copy);
            }
            right += groupWidth;
        }
        objects.AddRange(copies);
    }

    public void RemoveObject(int index)
    {
        if (objects[index] != null)
            Object.DestroyImmediate(objects[index]);
        objects.RemoveAt(index);
    }

    // Indices refer to the list as it was before the call.
    public void RemoveObjects(List<int> indices)
    {
        foreach (int i in indices)
        {
            if (i < 0 || i >= objects.Count)
                continue;
            if (objects[i] != null)
                Object.DestroyImmediate(objects[i]);
            objects[i] = null;
        }
        objects.RemoveAll(o => (object)o == null || o == null);
    }

    // Re-links the placed objects with the sprite set after it changed;
    // objects whose sprite is gone are listed in missing.
    public void Refresh(List<int> missing)
    {
        if (spriteSet == null)
        {
            Debug.LogWarning(MissingSpriteSetWarning + gameObject.name);
            return;
        }
        for (int i = 0; i < objects.Count;)
        {
            if (objects[i] == null || objects[i].transform.childCount == 0)
            {
                Debug.LogWarning(BrokenObjectWarning);
                objects.RemoveAt(i);
                continue;
            }
            i++;
        }
        if (missing != null)
            missing.Clear();
        for (int i = 0; i < objects.Count; i++)
        {
            GameObject placed = objects[i];
            Transform fill = placed.transform.Find(GridSceneBuilder.FillLayerChildName);
            Transform edge = placed.transform.Find(GridSceneBuilder.EdgeLayerChildName);
            RelinkMaterial(fill, spriteSet.GetAlternateMaterial());
            RelinkMaterial(edge, spriteSet.GetMaterial());
            SpriteSet.Sprite sprite = SpriteNameMatch(placed.name);
            if (sprite == null)
            {
                if (missing != null)
                    missing.Add(i);
                continue;
            }
            RelinkMesh(fill, sprite.fillMesh);
            RelinkMesh(edge, sprite.edgeMesh);
        }
    }

    SpriteSet.Sprite SpriteNameMatch(string name)
    {
        foreach (SpriteSet.Sprite sprite in spriteSet.sprites)
        {
            if (sprite != null && sprite.name == name)
                return sprite;
        }
        return null;
    }

    static void RelinkMaterial(Transform child, Material material)
    {
        Renderer renderer = child != null ? child.GetComponent<Renderer>() : null;
        if (renderer != null && renderer.sharedMaterial == null)
            renderer.sharedMaterial = material;
    }

    static void RelinkMesh(Transform child, Mesh mesh)
    {
        MeshFilter filter = child != null ? child.GetComponent<MeshFilter>() : null;
        if (filter != null && filter.sharedMesh != mesh)
            filter.sharedMesh = mesh;
    }

    // Every edge child gets one copy of the set's first material, queued
    // offset later.
    public void SetEdgeRenderQueueOffset(int offset)
    {
        if (spriteSet == null)
            return;
        Material first = spriteSet.GetMaterial();
        if (first == null)
            return;
        Material copy = new Material(first);
        copy.renderQueue = copy.renderQueue + offset;
        foreach (GameObject placed in objects)
        {
            Transform edge = placed != null ? placed.transform.Find(GridSceneBuilder.EdgeLayerChildName) : null;
            Renderer renderer = edge != null ? edge.GetComponent<Renderer>() : null;
            if (renderer != null)
                renderer.sharedMaterial = copy;
        }
    }

    public bool IsHidden()
    {
        return sceneRoot == null || !sceneRoot.active;
    }

    public void SetHidden(bool hidden)
    {
        if (sceneRoot != null)
            SetActiveBelow(sceneRoot.transform, !hidden);
    }

    static void SetActiveBelow(Transform t, bool active)
    {
        t.gameObject.active = active;
        foreach (Transform child in t)
            SetActiveBelow(child, active);
    }

    public void DestroyBuilder()
    {
        if (sceneRoot != null)
            Object.DestroyImmediate(sceneRoot);
        Object.DestroyImmediate(gameObject);
    }

    // Leaves the placed objects in the scene as ordinary objects and removes the builder.
    public void Detach()
    {
        if (sceneRoot != null)
        {
            ClearHideFlags(sceneRoot.transform);
            sceneRoot.transform.parent = null;
        }
        Object.DestroyImmediate(gameObject);
    }

    static void ClearHideFlags(Transform t)
    {
        t.gameObject.hideFlags = 0;
        foreach (Transform child in t)
            ClearHideFlags(child);
    }

    public SceneObjectData Export()
    {
        SceneObjectData data = new SceneObjectData();
        data.name = gameObject.name;
        data.spriteSet = spriteSet;
        data.depth = transform.position.z;
        foreach (GameObject placed in objects)
        {
            SceneObjectEntry entry = new SceneObjectEntry();
            Transform t = placed.transform;
            entry.name = placed.name;
            entry.position = new Vector2(t.localPosition.x, t.localPosition.y);
            entry.rotation = t.localEulerAngles.z;
            entry.scale = new Vector2(t.localScale.x, t.localScale.y);
            data.entries.Add(entry);
        }
        return data;
    }

    // Builds a record's arrangement under parent; none without a sprite set.
    public static GameObject Import(SceneObjectData data, Component parent)
    {
        if (data.spriteSet == null)
        {
            Debug.LogError(ImportNoSpriteSetError + data.name);
            return null;
        }
        GameObject made = new GameObject(data.name);
        SceneObjectBuilder builder = made.AddComponent<SceneObjectBuilder>();
        made.transform.position = new Vector3(0, 0, data.depth);
        if (parent != null)
            made.transform.parent = parent.transform;
        builder.SetSpriteSet(data.spriteSet);
        if (data.entries != null)
        {
            foreach (SceneObjectEntry entry in data.entries)
            {
                SpriteSet.Sprite sprite = data.spriteSet.FindSprite(entry.name);
                if (sprite == null)
                {
                    Debug.LogWarning(ImportMissingSpriteWarning + entry.name);
                    continue;
                }
                int i = builder.AddSprite(sprite, entry.position);
                builder.SetRotation(i, entry.rotation);
                builder.SetScale(i, entry.scale);
            }
        }
        return made;
    }
}
