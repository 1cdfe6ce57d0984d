using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Creating, copying, finding, comparing, naming and destroying engine
    // objects as scripts see them.
    public class ObjectTests
    {
        [Test]
        public void NewGameObjectsAreNamedAsAskedAndNullBecomesTheDefaultName()
        {
            Scene.Clear();
            string[][] cases = {
                new[] { null, "New Game Object" },
                new[] { "", "" },
                new[] { "Cube", "Cube" },
            };
            foreach (string[] c in cases)
            {
                GameObject made = new GameObject(c[0]);
                Assert.AreEqual(c[1], made.name, "new GameObject(" + (c[0] ?? "null") + ")");
                Assert.IsNotNull(made.transform, "every game object has a transform");
            }
            Assert.AreEqual("New Game Object", new GameObject().name);
            GameObject withComponents = new GameObject("With", typeof(Recorder), typeof(Bystander));
            Assert.AreEqual(3, withComponents.GetComponents(typeof(Component)).Length);

            GameObject renamed = new GameObject("Named");
            renamed.name = null;
            Assert.AreEqual("", renamed.name, "a null name is empty");
            Scene.Clear();
        }

        [Test]
        public void DestroyedObjectsAreNullEqualToEachOtherAndDescribeThemselvesAsNull()
        {
            Scene.Clear();
            GameObject cube = new GameObject("Cube");
            Assert.AreEqual("Cube (QuarnEngine.GameObject)", cube.ToString());
            Recorder script = cube.AddComponent<Recorder>();
            Assert.AreEqual("Cube (QuarnEngine.Tests.Recorder)", script.ToString(), "a script is described by its class");
            GameObject other = new GameObject("Other");
            Object.DestroyImmediate(cube);
            Object.DestroyImmediate(other);

            Assert.IsFalse(cube, "a destroyed object is false");
            Assert.IsTrue(cube == null);
            Assert.IsTrue(cube.Equals(null));
            Assert.IsTrue(cube == other, "two different destroyed objects are equal");
            Assert.AreEqual("null", cube.ToString());
            Assert.Throws<NullReferenceException>(() => { string name = cube.name; });
            Assert.Throws<NullReferenceException>(() => { cube.hideFlags = HideFlags.DontSave; });
            Assert.Throws<NullReferenceException>(() => Object.Instantiate(cube));
            Assert.Throws<NullReferenceException>(() => Object.Instantiate(cube, Vector3.zero, Quaternion.identity));
            // Destroying nothing, or something gone, does nothing.
            Object.Destroy(null);
            Object.Destroy(cube);
            Object.DestroyImmediate(null);
            Object.DestroyImmediate(cube);
            Object.DontDestroyOnLoad(null);
            Scene.Clear();
        }

        [Test]
        public void EqualityAndTruthOverLiveDestroyedAndNullWrappers()
        {
            Scene.Clear();
            GameObject live = new GameObject("Live");
            GameObject second = new GameObject("Second");
            GameObject gone = new GameObject("Gone");
            GameObject alsoGone = new GameObject("Also gone");
            Object.DestroyImmediate(gone);
            Object.DestroyImmediate(alsoGone);
            Object sameAsLive = live.transform.gameObject;
            Object none = null;
            object[][] cases = {
                new object[] { "live, itself", live, live, true },
                new object[] { "live, the same object reached another way", live, sameAsLive, true },
                new object[] { "two live objects", live, second, false },
                new object[] { "live, null", live, none, false },
                new object[] { "null, live", none, live, false },
                new object[] { "null, null", none, none, true },
                new object[] { "destroyed, null", gone, none, true },
                new object[] { "null, destroyed", none, gone, true },
                new object[] { "destroyed, destroyed", gone, alsoGone, true },
                new object[] { "live, destroyed", live, gone, false },
                new object[] { "destroyed, live", gone, live, false },
            };
            foreach (object[] c in cases)
            {
                Object x = (Object)c[1], y = (Object)c[2];
                bool equal = (bool)c[3];
                Assert.AreEqual(equal, x == y, (string)c[0] + ": ==");
                Assert.AreEqual(!equal, x != y, (string)c[0] + ": !=");
            }
            Assert.IsTrue(live, "a live object is true");
            Assert.IsFalse(gone, "a destroyed object is false");
            Assert.IsFalse(none, "null is false");
            Scene.Clear();
        }

        [Test]
        public void DestroyStopsTheScriptsOfTheObjectAndItsChildrenAtOnceAndDestroysThemLater()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Root", "Child", "Grandchild");
            foreach (GameObject gameObject in chain)
                gameObject.AddComponent<Recorder>();

            // A delay keeps everything until then.
            Object.Destroy(chain[0], 2.5f);
            Assert.AreEqual(new string[0], Recorder.Take());
            EngineState.PlayerFrame(1.0f / 3.0f);
            Assert.IsTrue(chain[0], "not before its time");

            // No delay: the root's and the child's scripts stop now, the
            // grandchild's with the destruction in the next pass.
            Object.Destroy(chain[0]);
            Assert.AreEqual(new[] { "Root OnDisable", "Child OnDisable" }, Recorder.Take());
            Assert.IsTrue(chain[0], "still there until the next pass");
            Assert.AreEqual("Root", chain[0].name);
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new[] { "Root OnDestroy", "Child OnDestroy", "Grandchild OnDisable", "Grandchild OnDestroy" }, Recorder.Take());
            foreach (GameObject gameObject in chain)
                Assert.IsFalse(gameObject, gameObject.GetInstanceID() + " destroyed");

            // A behaviour destroyed alone stops at once as well.
            GameObject holder = new GameObject("Holder");
            Recorder alone = holder.AddComponent<Recorder>();
            Object.Destroy(alone);
            Assert.AreEqual(new[] { "Holder OnDisable" }, Recorder.Take());
            EngineState.PlayerFrame(0.02f);
            Assert.IsFalse(alone);
            Assert.IsTrue(holder);
            Scene.Clear();
        }

        [Test]
        public void InstantiateCopiesTheWholeGameObjectAndAnswersTheMatchingCopy()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Ship", "Turret");
            chain[0].transform.position = new Vector3(1, 2, 3);
            Recorder script = chain[0].AddComponent<Recorder>();

            Recorder copy = (Recorder)Object.Instantiate(script);
            Assert.IsTrue(copy != script);
            Assert.AreEqual("Ship(Clone)", copy.name);
            Assert.AreEqual(1, copy.transform.childCount, "the children come along");
            Assert.AreEqual("Turret", copy.transform.GetChild(0).name);
            Check.Near(new Vector3(1, 2, 3), copy.transform.position, 0.0f, "the pose comes along");

            Quaternion turned = Quaternion.Euler(0, 90, 0);
            GameObject placed = (GameObject)Object.Instantiate(chain[0], new Vector3(-5, 0, 5), turned);
            Assert.AreEqual("Ship(Clone)", placed.name);
            Check.Near(new Vector3(-5, 0, 5), placed.transform.position, 1e-6f, "placed");
            Check.SameRotation(turned, placed.transform.rotation, 1e-6f, "turned");
            Assert.IsNull(placed.transform.parent);

            ArgumentException refused = Assert.Throws<ArgumentException>(() => Object.Instantiate(null));
            Assert.IsNotNull(refused.Message);
            Assert.Throws<ArgumentException>(() => Object.Instantiate(null, Vector3.zero, Quaternion.identity));
            Scene.Clear();
        }

        [Test]
        public void FindObjectsOfTypeKeepsActiveVisibleSceneObjectsInInstanceIDOrder()
        {
            Scene.Clear();
            GameObject first = new GameObject("First");
            GameObject inactive = new GameObject("Inactive");
            GameObject hidden = new GameObject("Hidden");
            GameObject last = new GameObject("Last");
            Recorder onInactive = inactive.AddComponent<Recorder>();
            Recorder onFirst = first.AddComponent<Recorder>();
            DerivedRecorder derived = last.AddComponent<DerivedRecorder>();
            first.AddComponent<Bystander>();
            inactive.active = false;
            hidden.hideFlags = HideFlags.DontSave;

            // Objects made at run time take ever lower instance IDs: the
            // ascending order is the reverse of their making.
            Assert.IsTrue(last.GetInstanceID() < first.GetInstanceID());
            Assert.AreEqual(new Object[] { last, first }, Object.FindObjectsOfType(typeof(GameObject)));
            Assert.AreEqual(new Object[] { derived, onFirst }, Object.FindObjectsOfType(typeof(Recorder)), "derived scripts too");
            Assert.AreEqual(new Object[] { derived }, Object.FindObjectsOfType(typeof(DerivedRecorder)));
            Assert.AreSame(last, Object.FindObjectOfType(typeof(GameObject)));
            Assert.AreEqual(typeof(Recorder[]), Object.FindObjectsOfType(typeof(Recorder)).GetType());
            Assert.AreEqual(new Object[] { last, hidden, inactive, first }, Resources.FindObjectsOfTypeAll(typeof(GameObject)), "everything loaded");
            Assert.AreEqual(new Object[] { derived, onFirst, onInactive }, Resources.FindObjectsOfTypeAll(typeof(Recorder)));

            Object.DestroyImmediate(derived);
            Assert.IsNull(Object.FindObjectOfType(typeof(DerivedRecorder)), "no match gives null");

            // Outside the engine's classes: null, with an error.
            EngineState.TakeLog();
            Assert.IsNull(Object.FindObjectsOfType(typeof(string)));
            Assert.IsTrue(Scene.Logged(EngineState.TakeLog(), "error FindAllObjectsOfType: The type has to be derived from QuarnEngine.Object. Type is String."));
            Assert.Throws<NullReferenceException>(() => Object.FindObjectOfType(typeof(string)));
            Assert.IsNull(Resources.FindObjectsOfTypeAll(null));
            Assert.IsTrue(Scene.Logged(EngineState.TakeLog(), "error FindAllObjectsOfType: Invalid Type"));
            Scene.Clear();
        }
    }
}
