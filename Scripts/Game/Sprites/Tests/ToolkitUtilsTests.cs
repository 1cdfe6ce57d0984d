using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class ToolkitUtilsTests
    {
        [Test]
        public void SnapFloorsToTheStep()
        {
            // value, step, snapped
            float[,] cases =
            {
                { -0.5f, 1, -1 },      // floor, not truncation
                { 7, 0.0001f, 7 },     // a step not above 0.0001 leaves the value
                { 7, 0, 7 },
                { 131, 2, 130 },
                { 65.5f, 2, 64 },
                { 10.75f, 0.5f, 10.5f },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                Assert.AreEqual(cases[i, 2], ToolkitUtils.Snap(cases[i, 0], cases[i, 1]), cases[i, 0] + " by " + cases[i, 1]);

            Assert.AreEqual(new Vector3(-2, 3, 1.5f), ToolkitUtils.Snap(new Vector3(-1.5f, 3.9f, 1.5f), new Vector3(2, 1, 0)), "an axis without a step stays");
            Vector2 v = new Vector2(5.5f, -0.25f);
            ToolkitUtils.SnapVector(ref v, 5, 0.5f);
            Assert.AreEqual(new Vector2(5, -0.5f), v);
        }

        [Test]
        public void SnapRoundGoesToTheNearestWithHalvesToEven()
        {
            Assert.AreEqual(new Vector3(2, 4, 1), ToolkitUtils.SnapRound(new Vector3(2.5f, 3.5f, 1), new Vector3(1, 1, 0)));
            Assert.AreEqual(new Vector3(10, 20, 0.3f), ToolkitUtils.SnapRound(new Vector3(10.2f, 19.6f, 0.3f), new Vector3(1, 1, 0)));
        }

        [Test]
        public void SnapPositionSnapsAtTheSmallestStepThatSnapDoesNot()
        {
            Sprites.Clear();
            Transform t = new GameObject("Snapped").transform;
            t.position = new Vector3(1.00005f, -2.5f, 3.25f);
            ToolkitUtils.SnapPosition(t, 0.00005f);
            Assert.AreEqual(new Vector3(1.00005f, -2.5f, 3.25f), t.position, "below 0.0001 the transform is untouched");
            ToolkitUtils.SnapPosition(t, 0.5f);
            Assert.AreEqual(new Vector3(1, -2.5f, 3), t.position);
            Sprites.Clear();
        }

        [Test]
        public void SegmentsIntersectIncludingTheirEnds()
        {
            // a0, a1, b0, b1, meets, point
            object[][] cases =
            {
                new object[] { new Vector2(0, 0), new Vector2(2, 0), new Vector2(1, -1), new Vector2(1, 1), true, new Vector2(1, 0) },
                new object[] { new Vector2(0, 0), new Vector2(2, 0), new Vector2(2, 0), new Vector2(2, 3), true, new Vector2(2, 0) },
                new object[] { new Vector2(0, 0), new Vector2(0, 2), new Vector2(-1, 1), new Vector2(1, 1), true, new Vector2(0, 1) },
                new object[] { new Vector2(0, 0), new Vector2(2, 0), new Vector2(1, 0), new Vector2(3, 0), false, null },  // collinear
                new object[] { new Vector2(0, 0), new Vector2(2, 0), new Vector2(0, 1), new Vector2(2, 1), false, null },  // parallel
                new object[] { new Vector2(0, 0), new Vector2(1, 1), new Vector2(2, 0), new Vector2(3, -1), false, null }, // lines cross outside
                new object[] { new Vector2(0, 0), new Vector2(0.001f, 0), new Vector2(0, -1), new Vector2(0, 1), false, new Vector2(0, 0) }, // degenerate
            };
            for (int i = 0; i < cases.Length; i++)
            {
                object[] c = cases[i];
                Vector2 point;
                bool meets = ToolkitUtils.SegmentsIntersect((Vector2)c[0], (Vector2)c[1], (Vector2)c[2], (Vector2)c[3], out point);
                Assert.AreEqual(c[4], meets, "case " + i);
                Assert.AreEqual(meets, ToolkitUtils.SegmentsIntersect((Vector2)c[0], (Vector2)c[1], (Vector2)c[2], (Vector2)c[3]), "case " + i + " without the point");
                if (c[5] != null)
                    Assert.AreEqual(c[5], point, "case " + i);
            }
        }

        [Test]
        public void BezierChainSamplesWholeSegments()
        {
            // point count -> sample count
            int[,] cases = { { 3, 0 }, { 4, 51 }, { 6, 51 }, { 7, 102 }, { 10, 153 } };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Vector3[] points = new Vector3[cases[i, 0]];
                for (int p = 0; p < points.Length; p++)
                    points[p] = new Vector3(p, p * p, 0);
                Assert.AreEqual(cases[i, 1], ToolkitUtils.BezierChain(points).Length, cases[i, 0] + " points");
            }
            Vector3[] chain = ToolkitUtils.BezierChain(new Vector3[] { Vector3.zero, new Vector3(1, 2, 0), new Vector3(3, 2, 0), new Vector3(4, 0, 0), new Vector3(5, -2, 0), new Vector3(7, -2, 0), new Vector3(8, 0, 0) });
            Assert.AreEqual(Vector3.zero, chain[0]);
            AssertNear(new Vector3(4, 0, 0), chain[50], "the joint ends the first segment");
            Assert.AreEqual(new Vector3(4, 0, 0), chain[51], "and starts the second");
            AssertNear(new Vector3(8, 0, 0), chain[101], "the last sample");
        }

        [Test]
        public void SmoothPathRunsThroughItsPoints()
        {
            Assert.AreEqual(0, ToolkitUtils.SmoothPath(new Vector3[] { Vector3.one }, Vector3.zero, Vector3.zero, 0.3f).Length);
            Vector3[] two = ToolkitUtils.SmoothPath(new Vector3[] { new Vector3(1, 2, 3), new Vector3(4, 6, 3) }, Vector3.right, Vector3.zero, 0.3f);
            Assert.AreEqual(51, two.Length);
            Assert.AreEqual(new Vector3(1, 2, 3), two[0]);
            AssertNear(new Vector3(4, 6, 3), two[50], "ends on the last point");

            Vector3[] three = ToolkitUtils.SmoothPath(new Vector3[] { Vector3.zero, new Vector3(10, 0, 0), new Vector3(10, 10, 0) }, Vector3.zero, Vector3.zero, 0.5f);
            Assert.AreEqual(102, three.Length);
            AssertNear(new Vector3(10, 0, 0), three[50], "passes the middle point");
            // Leaving the corner along the averaged tangent, the curve bulges past x = 10.
            Assert.IsTrue(three[60].x > 10, "the corner is rounded: " + three[60]);
        }

        [Test]
        public void ParseVector3ReadsUpToThreeParts()
        {
            object[][] cases =
            {
                new object[] { "1 2 3", new Vector3(1, 2, 3) },
                new object[] { "1  2 3", new Vector3(1, 0, 2) },   // the double space makes an empty part
                new object[] { "  -1.5e1 +2.25 ", new Vector3(-15, 2.25f, 0) },
                new object[] { "x 2 3 4", new Vector3(0, 2, 3) },
                new object[] { "", Vector3.zero },
            };
            for (int i = 0; i < cases.Length; i++)
                Assert.AreEqual(cases[i][1], ToolkitUtils.ParseVector3((string)cases[i][0]), "'" + cases[i][0] + "'");
            Vector3 v = new Vector3(1.5f, -0.125f, 1e6f);
            Assert.AreEqual(v, ToolkitUtils.ParseVector3(ToolkitUtils.FormatVector3(v)), "formatted text reads back");
            Assert.AreEqual("1.50 -0.13 1000000.00", ToolkitUtils.FormatVector3(v, 2));
        }

        [Test]
        public void ParseParametersKeepsKeysAndLowersValues()
        {
            Dictionary<string, string> p = ToolkitUtils.ParseParameters("http://x/y?Level=Two&&=skipped&flag&Level=Three ", '?', '&');
            Assert.AreEqual(2, p.Count);
            Assert.AreEqual("three", p["Level"], "a key seen again overwrites");
            Assert.AreEqual("", p["flag"]);
            Assert.AreEqual(0, ToolkitUtils.ParseParameters("a=b?", '?', '&').Count, "nothing after the start character");
            Assert.AreEqual("b", ToolkitUtils.ParseParameters("a=B", '?', '&')["a"], "no start character: the whole text");
        }

        [Test]
        public void PathsSplitAtTheLastSlashAndDot()
        {
            // path -> directory, name, extension
            string[,] cases =
            {
                { "Sprites/Atlas.png", "Sprites/", "Atlas", "png" },
                { "a/b.c/d.tar.gz", "a/b.c/", "d.tar", "gz" },
                { "plain.txt", "", "plain", "txt" },
                { "dir/", "dir/", "", "" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                string directory, name, extension;
                ToolkitUtils.SplitFileName(cases[i, 0], out directory, out name, out extension);
                Assert.AreEqual(new string[] { cases[i, 1], cases[i, 2], cases[i, 3] }, new string[] { directory, name, extension }, cases[i, 0]);
            }
        }

        [Test]
        public void Md5HexMatchesTheReferenceDigests()
        {
            string[,] cases =
            {
                { "", "d41d8cd98f00b204e9800998ecf8427e" },
                { "a", "0cc175b9c0f1b6a831c399e269772661" },
                { "abc", "900150983cd24fb0d6963f7d28e17f72" },
                { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
                { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
                { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
                { "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
                { "\u00e9", "66ddcd97cfdeabb2f6fb8a999b4bc76f" }, // hashed as UTF-8
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                Assert.AreEqual(cases[i, 1], ToolkitUtils.Md5Hex(cases[i, 0]), "'" + cases[i, 0] + "'");
        }

        [Test]
        public void StringListsRoundTripThroughPreferences()
        {
            const string key = "SpriteTests.StringList";
            List<string>[] lists =
            {
                new List<string> { "one", "two" },
                new List<string> { "a", "", "b" },
                new List<string> { "12:30", "x" },           // a colon inside an item
                new List<string> { "back\\slash", "\\:", ":" },
                new List<string> { "trailing\\" },
            };
            foreach (List<string> list in lists)
            {
                ToolkitUtils.SaveStringList(key, list);
                Assert.AreEqual(list, ToolkitUtils.LoadStringList(key), string.Join("|", list.ToArray()));
            }

            ToolkitUtils.SaveStringList(key, new List<string> { "plain", "items" });
            Assert.AreEqual("plain:items", PlayerPrefs.GetString(key, ""), "without ':' or '\\' the text is the plain join");
            PlayerPrefs.SetString(key, "one::two");
            Assert.AreEqual(new List<string> { "one", "", "two" }, ToolkitUtils.LoadStringList(key));
            Assert.AreEqual(new List<string>(), ToolkitUtils.LoadStringList("SpriteTests.NeverStored"), "a missing key");
            PlayerPrefs.SetString(key, "");
            Assert.AreEqual(new List<string>(), ToolkitUtils.LoadStringList(key), "an empty text");
        }

        [Test]
        public void WeldMeshMergesVerticesThatPrintAlike()
        {
            Sprites.Clear();
            Mesh quad = new Mesh();
            quad.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0), new Vector3(1, 1.000001f, 0), new Vector3(1, 0, 0), new Vector3(0, 0, 0) };
            quad.triangles = new int[] { 0, 1, 2, 3, 4, 5 };
            Vector3[] vertices;
            int[] triangles;
            ToolkitUtils.WeldMesh(quad, out vertices, out triangles);
            Assert.AreEqual(new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0), new Vector3(1, 0, 0) }, vertices, "the first occurrence wins");
            Assert.AreEqual(new int[] { 0, 1, 2, 2, 3, 0 }, triangles);

            // Two objects sharing an edge in world space weld across meshes.
            GameObject left = Sprites.Rendering("Left");
            GameObject right = Sprites.Rendering("Right");
            left.GetComponent<MeshFilter>().sharedMesh = quad;
            right.GetComponent<MeshFilter>().sharedMesh = quad;
            right.transform.position = new Vector3(1, 0, 0);
            Assert.AreEqual(2, ToolkitUtils.CombineMeshes(new GameObject[] { left, right }, out vertices, out triangles));
            Assert.AreEqual(6, vertices.Length, "the shared edge is one pair of vertices");
            Assert.AreEqual(12, triangles.Length);
            Sprites.Clear();
        }

        [Test]
        public void ItemsWithNoGroundBelowKeepTheirHeight()
        {
            Sprites.Clear();
            // A ground whose top is at y = 0, from x = -5 to 5.
            GameObject ground = new GameObject("Ground");
            ground.transform.position = new Vector3(0, -0.5f, 0);
            ground.transform.localScale = new Vector3(10, 1, 10);
            ground.AddComponent("BoxCollider");
            // name, start -> end (far apart: no pushing)
            object[][] cases =
            {
                new object[] { "over the ground", new Vector3(0, 3, 0), new Vector3(0, 0, 0) },
                new object[] { "below the ray's start", new Vector3(2, -0.5f, 2), new Vector3(2, 0, 2) },
                new object[] { "over nothing", new Vector3(20, 3, 0), new Vector3(20, 3, 0) },
                new object[] { "far below", new Vector3(-20, -40, 0), new Vector3(-20, -40, 0) },
            };
            Transform[] items = new Transform[cases.Length];
            for (int i = 0; i < cases.Length; i++)
            {
                items[i] = new GameObject((string)cases[i][0]).transform;
                items[i].position = (Vector3)cases[i][1];
            }
            ToolkitUtils.SeparateObjectsOnGround(items, 0.5f, 2);
            for (int i = 0; i < cases.Length; i++)
            {
                Vector3 expected = (Vector3)cases[i][2], got = items[i].position;
                Assert.AreEqual(expected.x, got.x, 1e-4, (string)cases[i][0]);
                Assert.AreEqual(expected.y, got.y, 1e-4, (string)cases[i][0]);
                Assert.AreEqual(expected.z, got.z, 1e-4, (string)cases[i][0]);
            }
            Sprites.Clear();
        }

        [Test]
        public void SkinnedMeshesCountAfterTheMeshFilters()
        {
            Sprites.Clear();
            Mesh filtered = new Mesh();
            filtered.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 0, 0) };
            filtered.triangles = new int[] { 0, 1, 2 };
            Mesh skinnedMesh = new Mesh();
            skinnedMesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(5, 5, 0), new Vector3(5, 0, 0) };
            skinnedMesh.triangles = new int[] { 0, 1, 2 };

            // The skinned renderer stands on the root, the filter below it:
            // filters still come first.
            GameObject root = new GameObject("Rig");
            SkinnedMeshRenderer skinned = root.AddComponent<SkinnedMeshRenderer>();
            EngineState.SetSkinnedMesh(skinned, skinnedMesh);
            GameObject child = new GameObject("Prop");
            child.transform.parent = root.transform;
            child.AddComponent<MeshFilter>().sharedMesh = filtered;

            Transform owner;
            Assert.AreSame(skinnedMesh, ToolkitUtils.GetMesh(root, out owner), "no filter: the skinned mesh");
            Assert.AreSame(root.transform, owner);
            MeshFilter emptyFilter = root.AddComponent<MeshFilter>();
            Assert.AreSame(skinnedMesh, ToolkitUtils.GetMesh(root), "a filter without a mesh does not count");
            emptyFilter.sharedMesh = filtered;
            Assert.AreSame(filtered, ToolkitUtils.GetMesh(root), "the filter's mesh wins");
            emptyFilter.sharedMesh = null;

            Assert.AreEqual(new Mesh[] { filtered, skinnedMesh }, ToolkitUtils.GetMeshes(new GameObject[] { root }));
            Vector3[] vertices;
            int[] triangles;
            Assert.AreEqual(2, ToolkitUtils.CombineMeshes(new GameObject[] { root }, out vertices, out triangles));
            Assert.AreEqual(new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 0, 0), new Vector3(5, 5, 0), new Vector3(5, 0, 0) }, vertices,
                "the origin is welded across the two meshes");
            Assert.AreEqual(new int[] { 0, 1, 2, 0, 3, 4 }, triangles);

            EngineState.SetSkinnedMesh(skinned, null);
            Assert.IsNull(ToolkitUtils.GetMesh(root, out owner));
            Assert.IsNull(owner);
            Assert.AreEqual(new Mesh[] { filtered }, ToolkitUtils.GetMeshes(new GameObject[] { root }));
            Sprites.Clear();
        }

        [Test]
        public void HierarchyLookups()
        {
            Sprites.Clear();
            GameObject root = new GameObject("Root");
            GameObject middle = new GameObject("Middle");
            GameObject leaf = new GameObject("Leaf");
            middle.transform.parent = root.transform;
            leaf.transform.parent = middle.transform;
            root.AddComponent<SpriteCamera>();
            leaf.AddComponent<SpriteCamera>();

            Assert.AreEqual("Root", ToolkitUtils.GetPath(root.transform, "/"));
            Assert.AreEqual("Root/Middle/Leaf", ToolkitUtils.GetPath(leaf.transform, "/"));
            Assert.AreSame(root.GetComponent<SpriteCamera>(), ToolkitUtils.FindInParents<SpriteCamera>(leaf), "the object itself is not searched");
            Assert.AreSame(root.GetComponent<SpriteCamera>(), ToolkitUtils.FindInAncestors<SpriteCamera>(middle));
            Assert.IsNull(ToolkitUtils.FindInParents<SpriteCamera>(root));
            Assert.AreSame(leaf.GetComponent<SpriteCamera>(), ToolkitUtils.FindObjectOfType<SpriteCamera>("Leaf"));
            Assert.IsNull(ToolkitUtils.FindObject<SpriteCamera>("Middle"));
            Assert.IsNull(ToolkitUtils.FindObject<SpriteAnimator>());
            Assert.AreEqual("SpriteSetHolder", ToolkitUtils.CreateObject<SpriteSetHolder>().gameObject.name);
            Assert.AreEqual("Named", ToolkitUtils.CreateObject<SpriteSetHolder>("Named").gameObject.name);
            Sprites.Clear();
        }

        [Test]
        public void GeometryHelpers()
        {
            Vector3 min = Vector3.zero;
            Vector3 max = new Vector3(2, 2, 2);
            Assert.IsTrue(ToolkitUtils.IsInside(min, max, Vector3.one));
            Assert.IsFalse(ToolkitUtils.IsInside(min, max, new Vector3(2, 1, 1)), "on a face is outside");
            Assert.IsFalse(ToolkitUtils.IsInside(min, max, new Vector3(float.NaN, 1, 1)));
            Assert.AreEqual(3.0f, ToolkitUtils.MaxAxisDistance(new Vector3(1, 5, 2), new Vector3(2, 2, 2)));
            Assert.AreEqual(0.0f, ToolkitUtils.MaxAxisDistance(Vector2.one, Vector2.one));
            Assert.AreEqual(new Vector3(3, 0, -1), ToolkitUtils.FlatOffset(new Vector3(1, 5, 2), new Vector3(4, -2, 1)));
            Assert.AreEqual(new Vector3(1, 0, 1), ToolkitUtils.ProjectOnPlane(new Vector3(1, 7, 1), Vector3.up));
            Color[] pixels = { new Color(0.25f, 0.5f, 0, 1) };
            ToolkitUtils.GreenToGray(pixels);
            Assert.AreEqual(new Color(0.5f, 0.5f, 0.5f, 0.25f), pixels[0]);
        }

        static void AssertNear(Vector3 expected, Vector3 actual, string message)
        {
            Assert.IsTrue((expected - actual).magnitude < 1e-3f, message + ": " + actual + " is not " + expected);
        }
    }
}
