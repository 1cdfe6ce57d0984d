using System;
using System.Collections;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The hierarchy side of the transform API. The arithmetic of moves and
    // turns is checked against an independent library in the native tests.
    public class TransformTests
    {
        [Test]
        public void ChildrenAreReachedByIndexOnlyWithinBounds()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Root", "Child");
            Transform root = chain[0].transform;
            Assert.AreEqual(1, root.childCount);
            Assert.AreEqual(1, root.GetChildCount());
            Assert.AreSame(chain[1].transform, root.GetChild(0));
            foreach (int index in new[] { -1, 1, int.MaxValue, int.MinValue })
                Assert.AreEqual("Transform child out of bounds", Assert.Throws<QuarnException>(() => root.GetChild(index)).Message, "index " + index);

            // Enumeration: nothing before the first step or after the last;
            // the count is read at every step.
            Transform leaf = chain[1].transform;
            IEnumerator empty = leaf.GetEnumerator();
            Assert.Throws<QuarnException>(() => { object current = empty.Current; });
            Assert.IsFalse(empty.MoveNext());
            Assert.Throws<QuarnException>(() => { object current = empty.Current; });

            IEnumerator children = root.GetEnumerator();
            Assert.IsTrue(children.MoveNext());
            Assert.AreSame(leaf, children.Current);
            GameObject late = new GameObject("Late");
            late.transform.parent = root;
            Assert.IsTrue(children.MoveNext(), "a child added meanwhile is reached");
            Assert.AreSame(late.transform, children.Current);
            Assert.IsFalse(children.MoveNext());
            children.Reset();
            Assert.IsTrue(children.MoveNext());
            Assert.AreSame(leaf, children.Current);
            Scene.Clear();
        }

        [Test]
        public void ReparentingKeepsTheWorldPoseAndRefusesLoopsSilently()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("A", "B", "C");
            Transform a = chain[0].transform, b = chain[1].transform, c = chain[2].transform;
            a.position = new Vector3(1, 2, 3);
            a.rotation = Quaternion.Euler(0, 90, 0);
            c.position = new Vector3(5, 5, 5);
            Quaternion cRotation = c.rotation;

            // (new father, father afterwards)
            object[][] cases = {
                new object[] { a, a },
                new object[] { c, a },
                new object[] { b, b },
                new object[] { null, null },
                new object[] { a.gameObject, null },
            };
            foreach (object[] cs in cases)
            {
                if (cs[0] is GameObject)
                    a.parent = b;
                c.parent = cs[0] as Transform;
                if (cs[0] is GameObject)
                    Assert.AreSame(null, c.parent, "anything not a transform means none");
                else
                    Assert.AreSame(cs[1], c.parent, "father " + (cs[0] == null ? "null" : ((Transform)cs[0]).name));
                Check.Near(new Vector3(5, 5, 5), c.position, 1e-5f, "the world position stays");
                Check.SameRotation(cRotation, c.rotation, 1e-6f, "the world rotation stays");
                a.parent = null;
            }

            // Under its own descendant or itself: nothing changes, nothing raised.
            c.parent = b;
            a.parent = c;
            Assert.IsNull(a.parent);
            c.parent = c;
            Assert.AreSame(b, c.parent);

            Transform gone = new GameObject("Gone").transform;
            Object.DestroyImmediate(gone.gameObject);
            c.parent = gone;
            Assert.IsNull(c.parent, "a destroyed father makes it a root");
            Assert.AreSame(c, c.root);

            c.parent = b;
            Assert.AreSame(a, c.root);
            Assert.AreSame(a, a.root);
            b.parent = null;
            a.parent = b;
            Assert.AreSame(b, c.root);
            Scene.Clear();
        }

        [Test]
        public void DetachingChildrenMakesThemRootsInTheirOrder()
        {
            Scene.Clear();
            GameObject root = new GameObject("Root");
            root.transform.position = new Vector3(0, 10, 0);
            GameObject first = new GameObject("First"), second = new GameObject("Second");
            first.transform.parent = root.transform;
            second.transform.parent = root.transform;
            first.transform.localPosition = new Vector3(1, 0, 0);
            root.transform.DetachChildren();
            Assert.AreEqual(0, root.transform.childCount);
            Assert.IsNull(first.transform.parent);
            Assert.IsNull(second.transform.parent);
            Check.Near(new Vector3(1, 10, 0), first.transform.position, 1e-6f, "world pose kept");
            Scene.Clear();
        }

        [Test]
        public void FindFollowsPathsOfChildNames()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Top", "a", "b");
            Transform top = chain[0].transform;
            // (path, found under Top)
            object[][] cases = {
                new object[] { "a", chain[1].transform },
                new object[] { "a/b", chain[2].transform },
                new object[] { "b", null },
                new object[] { "a/b/..", chain[1].transform },
                new object[] { "..", null },
                new object[] { "/Top/a", chain[1].transform },
                new object[] { "A", null },
            };
            foreach (object[] c in cases)
            {
                Assert.AreSame(c[1], top.Find((string)c[0]), "Find " + c[0]);
                Assert.AreSame(c[1], top.FindChildByName((string)c[0]), "FindChildByName " + c[0]);
            }
            Assert.AreSame(top, chain[1].transform.Find(".."), "the father");

            Assert.IsTrue(chain[2].transform.IsChildOf(top));
            Assert.IsTrue(top.IsChildOf(top), "itself");
            Assert.IsFalse(top.IsChildOf(chain[2].transform));
            Assert.Throws<NullReferenceException>(() => top.IsChildOf(null));
            Scene.Clear();
        }

        [Test]
        public void OrbitingHalfATurnAboutUpSwingsToTheOtherSide()
        {
            Scene.Clear();
            Transform t = new GameObject("Moon").transform;
            Vector3 point = new Vector3(2, 0, 3);
            t.position = point + new Vector3(1, 0, 0);
            t.RotateAround(point, Vector3.up, 180);
            Check.Near(point + new Vector3(-1, 0, 0), t.position, 1e-5f, "one unit along -x from the point");
            Check.SameRotation(Quaternion.AngleAxis(180, Vector3.up), t.rotation, 1e-6f, "turned half about world up");
            Scene.Clear();
        }

        // The world angles are worked out in one engine call: they must be
        // the very floats the world rotation's own conversion gives, for
        // plain turns, turns past a half, the two straight-up poses (where
        // only one of y and z is determined) and under a turned father.
        [Test]
        public void EulerAnglesAreTheWorldRotationsOwnToTheBit()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Father", "Child");
            Transform father = chain[0].transform, child = chain[1].transform;
            // (father's angles, child's local angles)
            Vector3[,] cases = {
                { Vector3.zero, new Vector3(10, 20, 30) },
                { Vector3.zero, new Vector3(-20, 200, 350) },
                { Vector3.zero, new Vector3(90, 45, 0) },
                { Vector3.zero, new Vector3(-90, 30, 10) },
                { new Vector3(0, 90, 0), new Vector3(30, 0, 0) },
                { new Vector3(33, -71, 12), new Vector3(89.9f, 181, -3) },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                father.rotation = Quaternion.Euler(cases[i, 0]);
                child.localRotation = Quaternion.Euler(cases[i, 1]);
                foreach (Transform t in new[] { father, child })
                {
                    Vector3 expected = t.rotation.eulerAngles;
                    Vector3 actual = t.eulerAngles;
                    Assert.AreEqual(expected.x, actual.x, "x, case " + i + ", " + t.name);
                    Assert.AreEqual(expected.y, actual.y, "y, case " + i + ", " + t.name);
                    Assert.AreEqual(expected.z, actual.z, "z, case " + i + ", " + t.name);
                }
            }
            Scene.Clear();
        }

        // The local position, and a root's world position, are read in place
        // from the engine's transform: whatever moved it, the read gives what
        // the engine keeps.
        [Test]
        public void TheLocalPositionReadsWhatTheEngineKeeps()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Parent", "Child");
            Transform parent = chain[0].transform, child = chain[1].transform;
            parent.position = new Vector3(1, 2, 3);
            parent.rotation = Quaternion.Euler(0, 90, 0);
            parent.localScale = new Vector3(2, 2, 2);
            GameObject other = new GameObject("Other");
            other.transform.position = new Vector3(-4, 0, 8);
            // (what moves the child, its name)
            object[][] cases = {
                new object[] { (Action)(() => child.localPosition = new Vector3(0.5f, -7, 12.25f)), "a local write" },
                new object[] { (Action)(() => child.position = new Vector3(10, 20, 30)), "a world write" },
                new object[] { (Action)(() => child.Translate(1, 2, 3)), "a move along its own axes" },
                new object[] { (Action)(() => child.Translate(1, 2, 3, Space.World)), "a world move" },
                new object[] { (Action)(() => child.parent = other.transform), "a new father, the world pose kept" },
                new object[] { (Action)(() => child.parent = null), "no father" },
            };
            foreach (object[] c in cases)
            {
                ((Action)c[0])();
                Vector3 expected = child.parent != null ? child.parent.InverseTransformPoint(child.position) : child.position;
                Vector3 actual = child.localPosition;
                Assert.AreEqual(expected.x, actual.x, 1e-3, "x, " + c[1]);
                Assert.AreEqual(expected.y, actual.y, 1e-3, "y, " + c[1]);
                Assert.AreEqual(expected.z, actual.z, 1e-3, "z, " + c[1]);
                // The world position, a root's read in place too, against the
                // engine's own mapping of the local origin.
                Vector3 world = child.TransformPoint(Vector3.zero);
                Assert.AreEqual(world.x, child.position.x, 1e-3, "world x, " + c[1]);
                Assert.AreEqual(world.y, child.position.y, 1e-3, "world y, " + c[1]);
                Assert.AreEqual(world.z, child.position.z, 1e-3, "world z, " + c[1]);
            }
            child.localPosition = new Vector3(0.5f, -7, 12.25f);
            Assert.AreEqual(new Vector3(0.5f, -7, 12.25f), child.localPosition, "kept exactly as written");
            Scene.Clear();
        }

        [Test]
        public void MembersOfADestroyedTransformRaise()
        {
            Scene.Clear();
            Transform t = new GameObject("Gone").transform;
            Object.DestroyImmediate(t.gameObject);
            Action[] uses = {
                () => { Vector3 p = t.position; },
                () => { Vector3 p = t.localPosition; },
                () => t.localPosition = Vector3.zero,
                () => { Vector3 e = t.eulerAngles; },
                () => t.position = Vector3.zero,
                () => t.Translate(1, 0, 0),
                () => t.Rotate(0, 90, 0),
                () => { int n = t.childCount; },
                () => t.GetChild(0),
                () => { Transform p = t.parent; },
                () => t.LookAt(Vector3.up),
            };
            foreach (Action use in uses)
                Assert.AreEqual("", Assert.Throws<NullReferenceException>(use).Message);
            Scene.Clear();
        }
    }
}
