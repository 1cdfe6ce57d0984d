using System;
using System.Collections.Generic;
using System.Globalization;
using System.Security.Cryptography;
using System.Text;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = QuarnEngine.Random;

// Stateless helpers of the sprite toolkit and the game: snapping, geometry,
// object lookup, mesh data, render-texture read-back, text and preference
// lists. Main thread only; each allocates only what it returns.
public class ToolkitUtils
{
    // Between vector components in text; white space, so that ParseVector3
    // reads back what FormatVector3 writes.
    public const string ComponentSeparator = " ";
    // Fixed point: exactly the asked number of decimals.
    public const string DecimalsFormatPrefix = "F";

    const string kPlaceholderWarning = "Placeholder called: the feature is not built.";
    const char kListSeparator = ':';
    const char kListEscape = '\\';
    // How a saved list is written, for a merge of two copies' lists.
    public const char ListSeparator = kListSeparator;
    public const char ListEscape = kListEscape;
    // Every layer but the one rays ignore.
    const int kDefaultRayMask = ~(1 << 2);
    const float kMinStep = 0.0001f;

    // ---- snapping: floor to the step, towards minus infinity ----

    public static float Snap(float value, float step)
    {
        return step > kMinStep ? Mathf.Floor(value / step) * step : value;
    }

    public static Vector3 Snap(Vector3 v, Vector3 step)
    {
        return new Vector3(Snap(v.x, step.x), Snap(v.y, step.y), Snap(v.z, step.z));
    }

    public static Vector2 Snap(Vector2 v, Vector2 step)
    {
        return new Vector2(Snap(v.x, step.x), Snap(v.y, step.y));
    }

    public static void SnapVector(ref Vector3 v, float stepX, float stepY, float stepZ)
    {
        v = new Vector3(Snap(v.x, stepX), Snap(v.y, stepY), Snap(v.z, stepZ));
    }

    public static void SnapVector(ref Vector2 v, float stepX, float stepY)
    {
        v = new Vector2(Snap(v.x, stepX), Snap(v.y, stepY));
    }

    // Nearest multiple, halves to even.
    public static Vector3 SnapRound(Vector3 v, Vector3 step)
    {
        return new Vector3(RoundAxis(v.x, step.x), RoundAxis(v.y, step.y), RoundAxis(v.z, step.z));
    }

    static float RoundAxis(float value, float step)
    {
        return step > kMinStep ? Mathf.Round(value / step) * step : value;
    }

    // Unlike Snap, a step of exactly 0.0001 still snaps.
    public static void SnapPosition(Transform t, float step)
    {
        if (step < kMinStep)
            return;
        Vector3 p = t.position;
        t.position = new Vector3(Mathf.Floor(p.x / step) * step, Mathf.Floor(p.y / step) * step, Mathf.Floor(p.z / step) * step);
    }

    // ---- vectors and geometry ----

    public static Vector3 ClampVector(Vector3 v, Vector3 min, Vector3 max)
    {
        return new Vector3(Mathf.Clamp(v.x, min.x, max.x), Mathf.Clamp(v.y, min.y, max.y), Mathf.Clamp(v.z, min.z, max.z));
    }

    public static Vector3 FlatOffset(Vector3 from, Vector3 to)
    {
        Vector3 d = to - from;
        d.y = 0.0f;
        return d;
    }

    public static Vector2 XZ(Vector3 v)
    {
        return new Vector2(v.x, v.z);
    }

    public static Vector3 FlipY(Vector3 v)
    {
        return new Vector3(v.x, Screen.height - v.y, v.z);
    }

    // Strictly inside: a point on a face is outside, and so is any NaN.
    public static bool IsInside(Vector3 min, Vector3 max, Vector3 p)
    {
        return min.x < p.x && p.x < max.x && min.y < p.y && p.y < max.y && min.z < p.z && p.z < max.z;
    }

    public static float Distance(Component a, Component b)
    {
        return Vector3.Distance(a.transform.position, b.transform.position);
    }

    public static float MaxAxisDistance(Vector2 a, Vector2 b)
    {
        return Mathf.Max(0.0f, Mathf.Max(Mathf.Abs(a.x - b.x), Mathf.Abs(a.y - b.y)));
    }

    public static float MaxAxisDistance(Vector3 a, Vector3 b)
    {
        return Mathf.Max(Mathf.Max(0.0f, Mathf.Abs(a.x - b.x)), Mathf.Max(Mathf.Abs(a.y - b.y), Mathf.Abs(a.z - b.z)));
    }

    public static Vector3 ProjectOnPlane(Vector3 v, Vector3 normal)
    {
        return v - Vector3.Project(v, normal);
    }

    public static Vector3 RotateTowards(Vector3 from, Vector3 to, float maxDegrees)
    {
        return Vector3.Slerp(from, to, Mathf.Min(1.0f, maxDegrees / Vector3.Angle(from, to)));
    }

    public static float Epsilon()
    {
        return 1e-5f;
    }

    // How far the current frame lies into the current fixed step, 0 to 1.
    public static float FixedStepFraction()
    {
        return (Time.time - Time.fixedTime) / Time.fixedDeltaTime;
    }

    static float Cross(Vector2 u, Vector2 v)
    {
        return u.x * v.y - u.y * v.x;
    }

    public static bool SegmentsIntersect(Vector2 a0, Vector2 a1, Vector2 b0, Vector2 b1)
    {
        Vector2 unused;
        return SegmentsIntersect(a0, a1, b0, b1, out unused);
    }

    // End points count as on the segment; parallel segments never meet.
    public static bool SegmentsIntersect(Vector2 a0, Vector2 a1, Vector2 b0, Vector2 b1, out Vector2 point)
    {
        Vector2 dA = a1 - a0;
        Vector2 dB = b1 - b0;
        point = Vector2.zero;
        if (dA.sqrMagnitude < 1e-5f || dB.sqrMagnitude < 1e-5f)
            return false;
        float s = Cross(b0 - a0, dA) / Cross(dA, dB);
        float t;
        if (Mathf.Abs(dA.x) > 1e-5f)
            t = (b0.x + s * dB.x - a0.x) / dA.x;
        else if (Mathf.Abs(dA.y) > 1e-5f)
            t = (b0.y + s * dB.y - a0.y) / dA.y;
        else
            return false;
        point = a0 + dA * t;
        return t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f;
    }

    // Consecutive cubic segments sharing end points, 51 samples each; a
    // trailing incomplete group is ignored.
    public static Vector3[] BezierChain(Vector3[] points)
    {
        List<Vector3> samples = new List<Vector3>();
        for (int k = 0; points != null && 3 * k + 3 < points.Length; k++)
            SampleCubic(points[3 * k], points[3 * k + 1], points[3 * k + 2], points[3 * k + 3], samples);
        return samples.ToArray();
    }

    static void SampleCubic(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, List<Vector3> samples)
    {
        for (float t = 0.0f; t <= 1.01f; t += 0.02f)
        {
            float u = 1.0f - t;
            samples.Add(p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t));
        }
    }

    // A curve through every point; tension scales the tangents by the
    // segment's length.
    public static Vector3[] SmoothPath(Vector3[] points, Vector3 startTangent, Vector3 endTangent, float tension)
    {
        List<Vector3> samples = new List<Vector3>();
        if (points == null || points.Length < 2)
            return samples.ToArray();
        Vector3 outTangent = startTangent;
        for (int i = 0; i + 1 < points.Length; i++)
        {
            Vector3 p0 = points[i];
            Vector3 p1 = points[i + 1];
            Vector3 seg = p1 - p0;
            float len = seg.magnitude * tension;
            if (outTangent.sqrMagnitude > 0.0001f)
                outTangent = outTangent.normalized * len;
            Vector3 c1 = p0 + outTangent;
            Vector3 inTangent = i + 2 >= points.Length
                ? endTangent
                : (((points[i + 2] - p1).normalized + seg.normalized) / 2.0f).normalized * len;
            Vector3 c2 = p1 - inTangent;
            outTangent = inTangent;
            SampleCubic(p0, c1, c2, p1, samples);
        }
        return samples.ToArray();
    }

    // ---- placement with physics ----

    public static void SeparateObjects(Transform[] items, float minDistance, int passes)
    {
        Separate(items, minDistance, passes, false);
    }

    // As SeparateObjects, and each item is dropped onto the ground after its
    // pairs; an item with no ground below keeps its height.
    public static void SeparateObjectsOnGround(Transform[] items, float minDistance, int passes)
    {
        Separate(items, minDistance, passes, true);
    }

    static void Separate(Transform[] items, float minDistance, int passes, bool drop)
    {
        for (int pass = 0; pass < passes; pass++)
        {
            for (int i = 0; i < items.Length; i++)
            {
                for (int j = i + 1; j < items.Length; j++)
                    PushApart(items[i], items[j], minDistance);
                if (drop)
                    DropOntoGround(items[i]);
            }
        }
    }

    static void PushApart(Transform a, Transform b, float minDistance)
    {
        Vector3 d = b.position - a.position;
        d.y = 0.0f;
        if (d.sqrMagnitude >= minDistance * minDistance)
            return;
        float dist = d.magnitude;
        float push = (minDistance - dist) / 2.0f;
        Vector2 r = Random.insideUnitCircle;
        Vector3 dir = new Vector3(r.x, 0.0f, r.y);
        if (dist > 0.0f)
            dir = d / dist;
        a.position = a.position - dir * push;
        b.position = b.position + dir * push;
    }

    static void DropOntoGround(Transform item)
    {
        RaycastHit hit;
        Vector3 p = item.position;
        if (Physics.Raycast(p + Vector3.up, Vector3.down, out hit, 300.0f, kDefaultRayMask))
            item.position = new Vector3(p.x, hit.point.y, p.z);
    }

    public static void DropAlong(Transform[] items, Vector3 direction, float offset)
    {
        direction = Vector3.Normalize(direction);
        for (int i = 0; i < items.Length; i++)
        {
            RaycastHit hit;
            if (Physics.Raycast(items[i].position + direction * offset, direction, out hit, float.PositiveInfinity, kDefaultRayMask))
                items[i].position = hit.point;
        }
    }

    public static void IgnoreLayerCollision(string layerA, string layerB)
    {
        Physics.IgnoreLayerCollision(LayerMask.NameToLayer(layerA), LayerMask.NameToLayer(layerB));
    }

    // ---- objects and components ----

    // The names from the root down to t.
    public static string GetPath(Transform t, string separator)
    {
        string path = t.name;
        for (Transform p = t.parent; p != null; p = p.parent)
            path = p.name + separator + path;
        return path;
    }

    // Takes a game object or a component; zero bounds when nothing renders.
    public static Bounds GetRendererBounds(object target)
    {
        Bounds bounds = new Bounds();
        bool any = false;
        AddRendererBounds(ObjectOf(target), ref bounds, ref any);
        return bounds;
    }

    public static Bounds GetCombinedBounds(GameObject[] objects)
    {
        Bounds bounds = new Bounds();
        bool any = false;
        for (int i = 0; objects != null && i < objects.Length; i++)
            AddRendererBounds(objects[i], ref bounds, ref any);
        return bounds;
    }

    public static Bounds GetCombinedBounds(Component[] components)
    {
        Bounds bounds = new Bounds();
        bool any = false;
        for (int i = 0; components != null && i < components.Length; i++)
            AddRendererBounds(components[i] != null ? components[i].gameObject : null, ref bounds, ref any);
        return bounds;
    }

    static GameObject ObjectOf(object target)
    {
        GameObject go = target as GameObject;
        if (go != null)
            return go;
        Component c = target as Component;
        return c != null ? c.gameObject : null;
    }

    static void AddRendererBounds(GameObject go, ref Bounds bounds, ref bool any)
    {
        if (go == null)
            return;
        Renderer[] renderers = go.GetComponentsInHierarchy<Renderer>();
        for (int i = 0; i < renderers.Length; i++)
        {
            if (any)
            {
                bounds.Encapsulate(renderers[i].bounds);
            }
            else
            {
                bounds = renderers[i].bounds;
                any = true;
            }
        }
    }

    public static T CreateObject<T>() where T : Component
    {
        return new GameObject(typeof(T).FullName).AddComponent<T>();
    }

    public static T CreateObject<T>(string name) where T : Component
    {
        T component = CreateObject<T>();
        component.gameObject.name = name;
        return component;
    }

    public static T[] FindObjects<T>() where T : Object
    {
        Object[] found = Object.FindObjectsOfType(typeof(T));
        T[] typed = new T[found != null ? found.Length : 0];
        for (int i = 0; i < typed.Length; i++)
            typed[i] = found[i] as T;
        return typed;
    }

    public static T FindObject<T>() where T : Object
    {
        Object[] found = Object.FindObjectsOfType(typeof(T));
        return found != null && found.Length > 0 ? found[0] as T : null;
    }

    public static T FindObject<T>(string name) where T : Object
    {
        Object[] found = Object.FindObjectsOfType(typeof(T));
        for (int i = 0; found != null && i < found.Length; i++)
        {
            if (string.Equals(found[i].name, name, StringComparison.Ordinal))
                return found[i] as T;
        }
        return null;
    }

    // The names the game's own scripts use for FindObject.
    public static T FindObjectOfType<T>() where T : Object
    {
        return FindObject<T>();
    }

    public static T FindObjectOfType<T>(string name) where T : Object
    {
        return FindObject<T>(name);
    }

    public static T[] FindChildrenByName<T>(GameObject go, string name) where T : Component
    {
        List<T> matches = new List<T>();
        T[] all = go.GetComponentsInHierarchy<T>();
        for (int i = 0; i < all.Length; i++)
        {
            if (all[i].gameObject.name == name)
                matches.Add(all[i]);
        }
        return matches.ToArray();
    }

    public static T[] GetComponentsInChildrenOf<T>(GameObject go) where T : Component
    {
        return go.GetComponentsInHierarchy<T>();
    }

    // go itself is not searched.
    public static T FindInParents<T>(GameObject go) where T : Component
    {
        return FindInParents(go, typeof(T)) as T;
    }

    // The nearest component of the type above go. Without a type argument:
    // the runtime builds a generic method's code for each type it is first
    // called with, and the sprites and labels ask for two types each as
    // they start, in the first frame.
    public static Component FindInParents(GameObject go, Type type)
    {
        for (Transform p = go.transform.parent; p != null; p = p.parent)
        {
            Component found = p.GetComponent(type);
            if (found != null)
                return found;
        }
        return null;
    }

    // The name the game's own scripts use for FindInParents.
    public static T FindInAncestors<T>(GameObject go) where T : Component
    {
        return FindInParents<T>(go);
    }

    public static Camera FindCameraInParents(Transform t, Camera fallback)
    {
        for (Transform p = t.parent; p != null; p = p.parent)
        {
            Camera found = p.camera as Camera;
            if (found != null)
                return found;
        }
        return fallback;
    }

    public static void SetLayerRecursive(Transform t, int layer)
    {
        t.gameObject.layer = layer;
        for (int i = 0; i < t.childCount; i++)
            SetLayerRecursive(t.GetChild(i), layer);
    }

    public static void SetHideFlagsRecursive(Transform t, HideFlags flags)
    {
        t.gameObject.hideFlags = flags;
        t.hideFlags = flags;
        for (int i = 0; i < t.childCount; i++)
            SetHideFlagsRecursive(t.GetChild(i), flags);
    }

    // ---- mesh data ----

    public static Mesh GetMesh(GameObject go)
    {
        Transform owner;
        return GetMesh(go, out owner);
    }

    public static Mesh GetMesh(GameObject go, out Transform owner)
    {
        owner = null;
        if (go == null)
            return null;
        MeshFilter filter = go.GetComponent<MeshFilter>();
        if (filter != null && filter.sharedMesh != null)
        {
            owner = filter.transform;
            return filter.sharedMesh;
        }
        SkinnedMeshRenderer skinned = go.GetComponent<SkinnedMeshRenderer>();
        if (skinned != null && skinned.sharedMesh != null)
        {
            owner = skinned.transform;
            return skinned.sharedMesh;
        }
        return null;
    }

    public static Mesh[] GetMeshes(GameObject[] objects)
    {
        List<Mesh> meshes = new List<Mesh>();
        for (int i = 0; objects != null && i < objects.Length; i++)
        {
            MeshFilter[] filters = objects[i].GetComponentsInHierarchy<MeshFilter>();
            for (int f = 0; f < filters.Length; f++)
            {
                if (filters[f].sharedMesh != null)
                    meshes.Add(filters[f].sharedMesh);
            }
            SkinnedMeshRenderer[] skinned = objects[i].GetComponentsInHierarchy<SkinnedMeshRenderer>();
            for (int r = 0; r < skinned.Length; r++)
            {
                if (skinned[r].sharedMesh != null)
                    meshes.Add(skinned[r].sharedMesh);
            }
        }
        return meshes.ToArray();
    }

    // Vertices whose positions print alike with 5 decimals become one; the
    // first occurrence wins.
    public static void WeldMesh(Mesh mesh, out Vector3[] vertices, out int[] triangles)
    {
        Vector3[] source = mesh.vertices;
        int[] sourceTriangles = mesh.triangles;
        Dictionary<string, int> indices = new Dictionary<string, int>();
        List<Vector3> welded = new List<Vector3>();
        int[] map = new int[source.Length];
        for (int i = 0; i < source.Length; i++)
            map[i] = WeldIndex(source[i], 5, indices, welded);
        triangles = new int[sourceTriangles.Length];
        for (int i = 0; i < sourceTriangles.Length; i++)
            triangles[i] = map[sourceTriangles[i]];
        vertices = welded.ToArray();
    }

    static int WeldIndex(Vector3 v, int decimals, Dictionary<string, int> indices, List<Vector3> vertices)
    {
        string key = FormatVector3(v, decimals);
        int index;
        if (!indices.TryGetValue(key, out index))
        {
            index = vertices.Count;
            indices.Add(key, index);
            vertices.Add(v);
        }
        return index;
    }

    // One welded world-space mesh of everything under the objects; the
    // number of meshes added.
    public static int CombineMeshes(GameObject[] objects, out Vector3[] vertices, out int[] triangles)
    {
        Dictionary<string, int> indices = new Dictionary<string, int>();
        List<Vector3> allVertices = new List<Vector3>();
        List<int> allTriangles = new List<int>();
        int count = 0;
        for (int i = 0; objects != null && i < objects.Length; i++)
        {
            MeshFilter[] filters = objects[i].GetComponentsInHierarchy<MeshFilter>();
            for (int f = 0; f < filters.Length; f++)
            {
                if (filters[f].sharedMesh == null)
                    continue;
                AddMeshWelded(filters[f].sharedMesh, filters[f].transform, 5, indices, allVertices, allTriangles);
                count++;
            }
            SkinnedMeshRenderer[] skinned = objects[i].GetComponentsInHierarchy<SkinnedMeshRenderer>();
            for (int r = 0; r < skinned.Length; r++)
            {
                Mesh mesh = skinned[r].sharedMesh;
                if (mesh == null)
                    continue;
                AddMeshWelded(mesh, skinned[r].transform, 5, indices, allVertices, allTriangles);
                count++;
            }
        }
        vertices = allVertices.ToArray();
        triangles = allTriangles.ToArray();
        return count;
    }

    public static void AddMeshWelded(Mesh mesh, Transform owner, int decimals, Dictionary<string, int> indices, List<Vector3> vertices, List<int> triangles)
    {
        Vector3[] source = mesh.vertices;
        int[] map = new int[source.Length];
        for (int i = 0; i < source.Length; i++)
            map[i] = WeldIndex(owner.TransformPoint(source[i]), decimals, indices, vertices);
        int[] sourceTriangles = mesh.triangles;
        for (int i = 0; i < sourceTriangles.Length; i++)
            triangles.Add(map[sourceTriangles[i]]);
    }

    // ---- textures and colours ----

    public static void UnpackNormalMap(Color[] pixels)
    {
        for (int i = 0; i < pixels.Length; i++)
        {
            float x = pixels[i].a * 2.0f - 1.0f;
            float y = pixels[i].g * 2.0f - 1.0f;
            float z = Mathf.Sqrt(1.0f - x * x - y * y);
            pixels[i] = new Color(x * 0.5f + 0.5f, y * 0.5f + 0.5f, z * 0.5f + 0.5f, 1.0f);
        }
    }

    public static void GreenToGray(Color[] pixels)
    {
        for (int i = 0; i < pixels.Length; i++)
            pixels[i] = new Color(pixels[i].g, pixels[i].g, pixels[i].g, pixels[i].r);
    }

    public static Color[] ReadRenderTexturePixels(RenderTexture rt)
    {
        Texture2D texture = RenderTextureToTexture(rt);
        Color[] pixels = texture.GetPixels();
        Object.DestroyImmediate(texture);
        return pixels;
    }

    public static Texture2D RenderTextureToTexture(RenderTexture rt)
    {
        Texture2D texture = new Texture2D(rt.width, rt.height, TextureFormat.ARGB32, true);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = rt;
        texture.ReadPixels(new Rect(0, 0, texture.width, texture.height), 0, 0, true);
        texture.Apply(false);
        RenderTexture.active = previous;
        return texture;
    }

    public static Texture2D ReadRenderTextureRect(int x, int y, int width, int height, RenderTexture rt)
    {
        Texture2D texture = new Texture2D(width, height);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = rt;
        if (HasFlippedRows())
            y = rt.height - height - y;
        texture.ReadPixels(new Rect(x, y, width, height), 0, 0, true);
        texture.Apply(false);
        RenderTexture.active = previous;
        return texture;
    }

    // The desktop platforms whose pixel rows and centres sit apart from the
    // phone's; the sprite camera offsets its projection on them too.
    internal static bool HasFlippedRows()
    {
        return IsDesktopPlatform((int)Application.platform);
    }

    internal static bool IsDesktopPlatform(int platform)
    {
        return platform == 2 || platform == 5 || platform == 7 || platform == 10;
    }

    // ---- text, paths and preferences ----

    public static string FormatVector3(Vector3 v)
    {
        return v.x.ToString(CultureInfo.InvariantCulture) + ComponentSeparator + v.y.ToString(CultureInfo.InvariantCulture)
            + ComponentSeparator + v.z.ToString(CultureInfo.InvariantCulture);
    }

    public static string FormatVector3(Vector3 v, int decimals)
    {
        string format = DecimalsFormatPrefix + decimals.ToString(CultureInfo.InvariantCulture);
        return v.x.ToString(format, CultureInfo.InvariantCulture) + ComponentSeparator + v.y.ToString(format, CultureInfo.InvariantCulture)
            + ComponentSeparator + v.z.ToString(format, CultureInfo.InvariantCulture);
    }

    // Parts split at every white-space character, so two spaces in a row
    // leave an empty part, which reads as 0.
    public static Vector3 ParseVector3(string text)
    {
        Vector3 v = Vector3.zero;
        string[] parts = text.Trim().Split((char[])null);
        for (int i = 0; i < parts.Length && i < 3; i++)
        {
            float value;
            if (!float.TryParse(parts[i].Trim(), NumberStyles.Float, CultureInfo.InvariantCulture, out value))
                value = 0.0f;
            if (i == 0)
                v.x = value;
            else if (i == 1)
                v.y = value;
            else
                v.z = value;
        }
        return v;
    }

    // "a=1&b=Two" after the start character; values lower-cased, keys not.
    public static Dictionary<string, string> ParseParameters(string text, char start, char separator)
    {
        Dictionary<string, string> parameters = new Dictionary<string, string>();
        int i = text.IndexOf(start);
        string query = i >= 0 ? text.Substring(i + 1) : text;
        foreach (string part in query.Split(new char[] { separator }, StringSplitOptions.RemoveEmptyEntries))
        {
            string[] pieces = part.Split('=');
            string key = pieces[0].Trim();
            if (key.Length == 0)
                continue;
            parameters[key] = pieces.Length > 1 ? pieces[1].Trim().ToLower(CultureInfo.CurrentCulture) : "";
        }
        return parameters;
    }

    public static void SplitPath(string path, out string directory, out string file)
    {
        int slash = path.LastIndexOf('/');
        directory = slash < 0 ? "" : path.Substring(0, slash + 1);
        file = path.Substring(slash + 1);
    }

    // A name without '.' is all name, with an empty extension.
    public static void SplitExtension(string file, out string name, out string extension)
    {
        int dot = file.LastIndexOf('.');
        name = dot < 0 ? file : file.Substring(0, dot);
        extension = dot < 0 ? "" : file.Substring(dot + 1);
    }

    public static void SplitFileName(string path, out string directory, out string name, out string extension)
    {
        string file;
        SplitPath(path, out directory, out file);
        SplitExtension(file, out name, out extension);
    }

    public static string Md5Hex(string text)
    {
        byte[] digest;
        using (MD5 md5 = MD5.Create())
            digest = md5.ComputeHash(Encoding.UTF8.GetBytes(text));
        StringBuilder hex = new StringBuilder(32);
        for (int i = 0; i < digest.Length; i++)
            hex.Append(digest[i].ToString("x2", CultureInfo.InvariantCulture));
        return hex.ToString();
    }

    // Items joined with ':'. A ':' or '\' inside an item is stored behind a
    // '\', so every list loads back as it was saved; lists without either
    // character are stored as the plain joined text. One empty item stores the
    // empty text, which loads as the empty list.
    public static void SaveStringList(string key, List<string> values)
    {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < values.Count; i++)
        {
            if (i > 0)
                text.Append(kListSeparator);
            string item = values[i] ?? "";
            for (int c = 0; c < item.Length; c++)
            {
                if (item[c] == kListSeparator || item[c] == kListEscape)
                    text.Append(kListEscape);
                text.Append(item[c]);
            }
        }
        PlayerPrefs.SetString(key, text.ToString());
    }

    // Empty parts are kept: "a::b" is three items.
    public static List<string> LoadStringList(string key)
    {
        string text = PlayerPrefs.GetString(key, "");
        List<string> values = new List<string>();
        if (string.IsNullOrEmpty(text))
            return values;
        StringBuilder item = new StringBuilder();
        for (int c = 0; c < text.Length; c++)
        {
            if (text[c] == kListEscape && c + 1 < text.Length)
            {
                item.Append(text[++c]);
            }
            else if (text[c] == kListSeparator)
            {
                values.Add(item.ToString());
                item.Length = 0;
            }
            else
            {
                item.Append(text[c]);
            }
        }
        values.Add(item.ToString());
        return values;
    }

    public static string PlaceholderWarning(string text)
    {
        Debug.LogWarning(kPlaceholderWarning);
        Debug.LogWarning(text);
        return null;
    }
}
