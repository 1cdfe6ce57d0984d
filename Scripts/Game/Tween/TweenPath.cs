using QuarnEngine;

// The curve of one path move: its control points (the path's points with
// one extension at each end, from TweenEngine.BuildControlPoints).
public class TweenPath
{
    public Vector3[] points;

    public TweenPath(Vector3[] controlPoints)
    {
        points = new Vector3[controlPoints.Length];
        System.Array.Copy(controlPoints, points, controlPoints.Length);
    }

    // The point at fraction t of the whole path.
    public Vector3 Interpolate(float t)
    {
        return TweenEngine.SplinePoint(points, t);
    }
}
