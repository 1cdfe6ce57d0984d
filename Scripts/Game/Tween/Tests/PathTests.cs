using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // Path curves against an independent Catmull-Rom reference in Hermite
    // form (Reference/make_goldens.py), the path queries, the drawings and
    // the screen texture.
    public class PathTests
    {
        static void AreClose(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            Assert.AreEqual(expected.x, actual.x, tolerance, what + " x");
            Assert.AreEqual(expected.y, actual.y, tolerance, what + " y");
            Assert.AreEqual(expected.z, actual.z, tolerance, what + " z");
        }

        static Transform[] Markers(Vector3[] points)
        {
            Transform[] markers = new Transform[points.Length];
            for (int i = 0; i < points.Length; i++)
            {
                markers[i] = new GameObject("Marker " + i).transform;
                markers[i].position = points[i];
            }
            return markers;
        }

        [Test]
        public void PointsOnRandomPathsFollowTheReferenceCurve()
        {
            Tweens.Clear();
            foreach (ReferenceGoldens.Path path in ReferenceGoldens.paths)
            {
                string name = path.points.Length + " points";
                Vector3[] controlPoints = TweenEngine.BuildControlPoints(path.points);
                TweenPath tweenPath = new TweenPath(controlPoints);
                Transform[] markers = Markers(path.points);
                for (int i = 0; i < path.t.Length; i++)
                {
                    string what = name + " at " + path.t[i];
                    AreClose(path.expected[i], TweenEngine.SplinePoint(controlPoints, path.t[i]), 1e-4f, what);
                    AreClose(path.expected[i], tweenPath.Interpolate(path.t[i]), 1e-4f, what + " (path)");
                    AreClose(path.expected[i], TweenEngine.PointOnPath(path.points, path.t[i]), 1e-4f, what + " (query)");
                    AreClose(path.expected[i], TweenEngine.PointOnPath(markers, path.t[i]), 1e-4f, what + " (transforms)");
                }
                Assert.AreEqual(path.length, TweenEngine.PathLength(path.points), 1e-4 * path.length, name + " length");
                Assert.AreEqual(path.length, TweenEngine.PathLength(markers), 1e-4 * path.length, name + " length (transforms)");
            }
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void AStraightRowOfPointsIsItsOwnCurve()
        {
            Vector3[] row = { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(2, 0, 0) };
            Vector3[] controlPoints = TweenEngine.BuildControlPoints(row);
            Assert.AreEqual(new[] { new Vector3(-1, 0, 0), row[0], row[1], row[2], new Vector3(3, 0, 0) }, controlPoints);
            Assert.AreEqual(new Vector3(1, 0, 0), TweenEngine.SplinePoint(controlPoints, 0.5f));
            Assert.AreEqual(new Vector3(0.5f, 0, 0), TweenEngine.PointOnPath(row, 0.25f));
            Assert.AreEqual(2.0f, TweenEngine.PathLength(row), 1e-5);
            Assert.AreEqual(row, new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(2, 0, 0) }, "the points are not changed");

            // Two points: the mirrored ends make the segment straight.
            Vector3[] pair = { new Vector3(1, 2, 3), new Vector3(3, 6, 9) };
            AreClose(new Vector3(1.5f, 3, 4.5f), TweenEngine.PointOnPath(pair, 0.25f), 1e-5f, "a quarter of two points");
        }

        [Test]
        public void TheEndsAreHitExactlyAndOutOfRangeFractionsStayOnTheEndSegments()
        {
            Tweens.Clear();
            Vector3[] points = { new Vector3(0, 0, 0), new Vector3(4, 2, 0), new Vector3(5, -3, 1), new Vector3(9, 1, 2) };
            Assert.AreEqual(points[3], TweenEngine.PointOnPath(points, 1.0f));
            Assert.AreEqual(points[0], TweenEngine.PointOnPath(points, 0.0f));
            GameObject mover = new GameObject("Mover");
            TweenEngine.PutOnPath(mover, points, 1.0f);
            Assert.AreEqual(points[3], mover.transform.position);
            TweenEngine.PutOnPath(mover.transform, Markers(points), 0.0f);
            Assert.AreEqual(points[0], mover.transform.position);
            TweenEngine.PutOnPath(mover, Markers(points), 1.0f / 3.0f);
            AreClose(points[1], mover.transform.position, 1e-5f, "a third of four points");
            TweenEngine.PutOnPath(mover.transform, points, 2.0f / 3.0f);
            AreClose(points[2], mover.transform.position, 1e-5f, "two thirds");
            // Beyond the ends the end segments go on, without failing.
            Vector3 before = TweenEngine.PointOnPath(points, -0.1f);
            Vector3 after = TweenEngine.PointOnPath(points, 1.1f);
            Assert.IsTrue(before.x < 0.0f && after.x > 9.0f, before + " " + after);
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void AClosedLoopJoinsWithEqualTangents()
        {
            Vector3[] loop = { new Vector3(0, 0, 0), new Vector3(4, 0, 0), new Vector3(4, 3, 1), new Vector3(-1, 2, 0), new Vector3(0, 0, 0) };
            Vector3[] controlPoints = TweenEngine.BuildControlPoints(loop);
            Assert.AreEqual(loop[3], controlPoints[0], "before the start: the point before the end");
            Assert.AreEqual(loop[1], controlPoints[6], "after the end: the point after the start");
            // One-sided differences of second order at both ends of the curve.
            const float h = 1e-3f;
            Vector3 startTangent = (-3.0f * TweenEngine.SplinePoint(controlPoints, 0.0f) + 4.0f * TweenEngine.SplinePoint(controlPoints, h)
                                    - TweenEngine.SplinePoint(controlPoints, 2.0f * h)) / (2.0f * h);
            Vector3 endTangent = (3.0f * TweenEngine.SplinePoint(controlPoints, 1.0f) - 4.0f * TweenEngine.SplinePoint(controlPoints, 1.0f - h)
                                  + TweenEngine.SplinePoint(controlPoints, 1.0f - 2.0f * h)) / (2.0f * h);
            AreClose(startTangent, endTangent, 0.01f, "tangents at the join");

            // An open path's ends are mirrored instead, so its end tangents differ.
            Vector3[] open = { loop[0], loop[1], loop[2], loop[3] };
            Assert.AreEqual(new Vector3(-4, 0, 0), TweenEngine.BuildControlPoints(open)[0]);
        }

        [Test]
        public void PathsOfOnePointStayOnItAndEmptyPathsOnTheOrigin()
        {
            Tweens.Clear();
            Vector3 only = new Vector3(2, 3, 4);
            Assert.AreEqual(only, TweenEngine.PointOnPath(new[] { only }, 0.5f));
            Assert.AreEqual(0.0f, TweenEngine.PathLength(new[] { only }));
            Assert.AreEqual(0, Tweens.Problems().Count, "one point is a path that stands still");

            Assert.AreEqual(Vector3.zero, TweenEngine.PointOnPath(new Vector3[0], 0.5f));
            Assert.AreEqual(1, Tweens.Problems().Count);
            Assert.AreEqual(0.0f, TweenEngine.PathLength(new Vector3[0]));
            Assert.AreEqual(0.0f, TweenEngine.PathLength((Vector3[])null));
            Assert.AreEqual(2, Tweens.Problems().Count);
            Assert.AreEqual(Vector3.zero, TweenEngine.SplinePoint(new Vector3[0], 0.5f));
            Assert.AreEqual(only, TweenEngine.SplinePoint(new[] { only, only }, 0.5f), "too few control points");
            Assert.AreEqual(2, Tweens.Problems().Count);
        }

        [Test]
        public void HandleDrawingsLogOneErrorPerLineAndGizmoDrawingsNone()
        {
            Tweens.Clear();
            Vector3[] path = { new Vector3(0, 0, 0), new Vector3(1, 1, 0), new Vector3(2, 0, 0) };
            Transform[] markers = Markers(path);
            // (drawing, errors)
            object[][] cases = {
                new object[] { (System.Action)(() => TweenEngine.DrawSplineHandle(path)), 60 },
                new object[] { (System.Action)(() => TweenEngine.DrawSplineHandle(markers, Color.red)), 60 },
                new object[] { (System.Action)(() => TweenEngine.DrawPolylineHandle(path)), 2 },
                new object[] { (System.Action)(() => TweenEngine.DrawPolylineHandle(markers, Color.red)), 2 },
                new object[] { (System.Action)(() => TweenEngine.DrawSplineHandle(new Vector3[0])), 0 },
                new object[] { (System.Action)(() => TweenEngine.DrawPolylineHandle(new Transform[0])), 0 },
                new object[] { (System.Action)(() => TweenEngine.DrawSpline(path)), 0 },
                new object[] { (System.Action)(() => TweenEngine.DrawSplineGizmo(markers, Color.red)), 0 },
                new object[] { (System.Action)(() => TweenEngine.DrawPolyline(markers)), 0 },
                new object[] { (System.Action)(() => TweenEngine.DrawPolylineGizmo(path, Color.red)), 0 },
            };
            for (int i = 0; i < cases.Length; i++)
            {
                ((System.Action)cases[i][0])();
                Assert.AreEqual((int)cases[i][1], Tweens.Problems().Count, "drawing " + i);
            }
        }

        [Test]
        public void TheScreenTextureIsTheScreensSizeInOneColour()
        {
            Tweens.Clear();
            EngineState.SetScreenSize(480, 320);
            Screen.orientation = ScreenOrientation.LandscapeLeft;
            Color tint = new Color(0.2f, 0.4f, 0.6f, 1.0f);
            Texture2D texture = TweenEngine.ScreenTexture(tint);
            Assert.AreEqual(480, texture.width);
            Assert.AreEqual(320, texture.height);
            Color[] pixels = texture.GetPixels();
            Assert.AreEqual(480 * 320, pixels.Length);
            // Stored as bytes: each channel to the nearest 255th.
            foreach (Color pixel in pixels)
            {
                Assert.AreEqual(0.2f, pixel.r, 0.5 / 255);
                Assert.AreEqual(0.4f, pixel.g, 0.5 / 255);
                Assert.AreEqual(0.6f, pixel.b, 0.5 / 255);
                Assert.AreEqual(1.0f, pixel.a, 0.5 / 255);
            }
            Object.DestroyImmediate(texture);
            Screen.orientation = ScreenOrientation.Portrait;
        }
    }
}
