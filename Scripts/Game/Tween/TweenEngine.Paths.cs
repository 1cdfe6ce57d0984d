using QuarnEngine;

// Paths: a chain of uniform Catmull-Rom segments through every listed point,
// one segment between each two, each taking an equal share of t whatever its
// length. Also the queries that measure a path or place an object on it, the
// gizmo drawings of a path and the one-colour screen texture.
public partial class TweenEngine
{
    // Curve points per path point when a path is drawn or measured.
    const int kSamplesPerPoint = 20;

    // The path's points with one extension at each end: each end point
    // mirrored through its neighbour, or, for a closed loop (last point on
    // the first), the points on the far side of the join, so the curve joins
    // smoothly. A one-point path stays on its point and an empty one on the
    // origin, with a warning.
    public static Vector3[] BuildControlPoints(Vector3[] path)
    {
        int n = path != null ? path.Length : 0;
        if (n < 2)
        {
            Vector3 only = Vector3.zero;
            if (n == 1)
                only = path[0];
            else
                Debug.LogWarning("A tween path needs points; an empty path stays at the origin.");
            return new Vector3[] { only, only, only, only };
        }
        Vector3[] c = new Vector3[n + 2];
        System.Array.Copy(path, 0, c, 1, n);
        c[0] = c[1] + (c[1] - c[2]);
        c[n + 1] = c[n] + (c[n] - c[n - 1]);
        if (c[1] == c[n])
        {
            c[0] = c[n - 1];
            c[n + 1] = c[2];
        }
        return c;
    }

    // The point at fraction t (0 the first listed point, 1 the last) of the
    // curve over the control points. Outside 0..1 the end segments go on.
    public static Vector3 SplinePoint(Vector3[] controlPoints, float t)
    {
        int count = controlPoints != null ? controlPoints.Length : 0;
        if (count < 4)
        {
            Debug.LogWarning("A tween path curve needs at least 4 control points, not " + count + ".");
            return count == 0 ? Vector3.zero : controlPoints[count / 2];
        }
        int sections = count - 3;
        float scaled = t * sections;
        int i = Mathf.Min(Mathf.FloorToInt(scaled), sections - 1);
        if (i < 0)
            i = 0;
        float u = scaled - i;
        Vector3 a = controlPoints[i];
        Vector3 b = controlPoints[i + 1];
        Vector3 c = controlPoints[i + 2];
        Vector3 d = controlPoints[i + 3];
        return 0.5f * ((-a + 3.0f * b - 3.0f * c + d) * (u * u * u)
                       + (2.0f * a - 5.0f * b + 4.0f * c - d) * (u * u)
                       + (-a + c) * u
                       + 2.0f * b);
    }

    static Vector3[] Positions(Transform[] points)
    {
        Vector3[] positions = new Vector3[points.Length];
        for (int i = 0; i < points.Length; i++)
            positions[i] = points[i].position;
        return positions;
    }

    // ---- Queries ----

    // The length of the path's curve, summed over 20 straight pieces per point.
    public static float PathLength(Vector3[] points)
    {
        Vector3[] controlPoints = BuildControlPoints(points);
        Vector3 previous = SplinePoint(controlPoints, 0.0f);
        float length = 0.0f;
        int n = (points != null ? points.Length : 0) * kSamplesPerPoint;
        for (int i = 1; i <= n; i++)
        {
            Vector3 current = SplinePoint(controlPoints, (float)i / n);
            length += Vector3.Distance(previous, current);
            previous = current;
        }
        return length;
    }

    public static float PathLength(Transform[] points)
    {
        return PathLength(Positions(points));
    }

    public static Vector3 PointOnPath(Vector3[] points, float t)
    {
        return SplinePoint(BuildControlPoints(points), t);
    }

    public static Vector3 PointOnPath(Transform[] points, float t)
    {
        return PointOnPath(Positions(points), t);
    }

    // Moves the target's world position to the point at t.
    public static void PutOnPath(GameObject target, Vector3[] points, float t)
    {
        target.transform.position = PointOnPath(points, t);
    }

    public static void PutOnPath(Transform target, Vector3[] points, float t)
    {
        target.position = PointOnPath(points, t);
    }

    public static void PutOnPath(GameObject target, Transform[] points, float t)
    {
        PutOnPath(target, Positions(points), t);
    }

    public static void PutOnPath(Transform target, Transform[] points, float t)
    {
        PutOnPath(target, Positions(points), t);
    }

    // ---- Screen texture ----

    // A new screen-sized texture of one colour, uploaded.
    public static Texture2D ScreenTexture(Color color)
    {
        Texture2D texture = new Texture2D(Screen.width, Screen.height, TextureFormat.ARGB32, false);
        Color[] pixels = new Color[texture.width * texture.height];
        for (int i = 0; i < pixels.Length; i++)
            pixels[i] = color;
        texture.SetPixels(pixels);
        texture.Apply();
        return texture;
    }

    // ---- Drawing ----

    const string kGizmoDrawing = "gizmo";
    const string kHandleDrawing = "handles";

    static void DrawSegment(Vector3 from, Vector3 to, string drawing)
    {
        if (drawing == kGizmoDrawing)
            Gizmos.DrawLine(from, to);
        else if (drawing == kHandleDrawing)
            Debug.LogError("Editor handles cannot be drawn in the running game; draw tween paths as gizmos.");
    }

    static void DrawPolyline(Vector3[] line, Color color, string drawing)
    {
        Gizmos.color = color;
        for (int i = 0; i < line.Length - 1; i++)
            DrawSegment(line[i], line[i + 1], drawing);
    }

    static void DrawSpline(Vector3[] path, Color color, string drawing)
    {
        Vector3[] controlPoints = BuildControlPoints(path);
        Vector3 previous = SplinePoint(controlPoints, 0.0f);
        Gizmos.color = color;
        int steps = path.Length * kSamplesPerPoint;
        for (int k = 1; k <= steps; k++)
        {
            Vector3 current = SplinePoint(controlPoints, (float)k / steps);
            DrawSegment(current, previous, drawing);
            previous = current;
        }
    }

    // The public family: straight segments or the path's curve, as gizmos
    // (the handle forms log an error per line: they only exist in the
    // editor), in the given colour or TweenDefaults.pathColor. An empty or
    // missing list draws nothing.
    static void DrawPolylineIfAny(Vector3[] line, Color color, string drawing)
    {
        if (line != null && line.Length > 0)
            DrawPolyline(line, color, drawing);
    }

    static void DrawSplineIfAny(Vector3[] path, Color color, string drawing)
    {
        if (path != null && path.Length > 0)
            DrawSpline(path, color, drawing);
    }

    static Vector3[] PositionsOrNull(Transform[] points)
    {
        return points != null && points.Length > 0 ? Positions(points) : null;
    }

    public static void DrawPolyline(Vector3[] line) { DrawPolylineIfAny(line, TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawPolyline(Vector3[] line, Color color) { DrawPolylineIfAny(line, color, kGizmoDrawing); }
    public static void DrawPolyline(Transform[] line) { DrawPolylineIfAny(PositionsOrNull(line), TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawPolyline(Transform[] line, Color color) { DrawPolylineIfAny(PositionsOrNull(line), color, kGizmoDrawing); }

    public static void DrawPolylineGizmo(Vector3[] line) { DrawPolylineIfAny(line, TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawPolylineGizmo(Vector3[] line, Color color) { DrawPolylineIfAny(line, color, kGizmoDrawing); }
    public static void DrawPolylineGizmo(Transform[] line) { DrawPolylineIfAny(PositionsOrNull(line), TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawPolylineGizmo(Transform[] line, Color color) { DrawPolylineIfAny(PositionsOrNull(line), color, kGizmoDrawing); }

    public static void DrawPolylineHandle(Vector3[] line) { DrawPolylineIfAny(line, TweenDefaults.pathColor, kHandleDrawing); }
    public static void DrawPolylineHandle(Vector3[] line, Color color) { DrawPolylineIfAny(line, color, kHandleDrawing); }
    public static void DrawPolylineHandle(Transform[] line) { DrawPolylineIfAny(PositionsOrNull(line), TweenDefaults.pathColor, kHandleDrawing); }
    public static void DrawPolylineHandle(Transform[] line, Color color) { DrawPolylineIfAny(PositionsOrNull(line), color, kHandleDrawing); }

    public static void DrawSpline(Vector3[] path) { DrawSplineIfAny(path, TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawSpline(Vector3[] path, Color color) { DrawSplineIfAny(path, color, kGizmoDrawing); }
    public static void DrawSpline(Transform[] path) { DrawSplineIfAny(PositionsOrNull(path), TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawSpline(Transform[] path, Color color) { DrawSplineIfAny(PositionsOrNull(path), color, kGizmoDrawing); }

    public static void DrawSplineGizmo(Vector3[] path) { DrawSplineIfAny(path, TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawSplineGizmo(Vector3[] path, Color color) { DrawSplineIfAny(path, color, kGizmoDrawing); }
    public static void DrawSplineGizmo(Transform[] path) { DrawSplineIfAny(PositionsOrNull(path), TweenDefaults.pathColor, kGizmoDrawing); }
    public static void DrawSplineGizmo(Transform[] path, Color color) { DrawSplineIfAny(PositionsOrNull(path), color, kGizmoDrawing); }

    public static void DrawSplineHandle(Vector3[] path) { DrawSplineIfAny(path, TweenDefaults.pathColor, kHandleDrawing); }
    public static void DrawSplineHandle(Vector3[] path, Color color) { DrawSplineIfAny(path, color, kHandleDrawing); }
    public static void DrawSplineHandle(Transform[] path) { DrawSplineIfAny(PositionsOrNull(path), TweenDefaults.pathColor, kHandleDrawing); }
    public static void DrawSplineHandle(Transform[] path, Color color) { DrawSplineIfAny(PositionsOrNull(path), color, kHandleDrawing); }
}
