using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Game objects, their components, tags, layers, messages and resources as
    // scripts reach them.
    public class GameObjectTests
    {
        [Test]
        public void ComponentLookupsByTypeSeparateEngineClassesFromScripts()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Mixed");
            DerivedRecorder derived = gameObject.AddComponent<DerivedRecorder>();
            Bystander bystander = gameObject.AddComponent<Bystander>();
            Recorder recorder = gameObject.AddComponent<Recorder>();
            Transform transform = gameObject.transform;

            // (type, first found, all found)
            object[][] cases = {
                // Engine classes match by native class, scripts included for
                // the bases of script components.
                new object[] { typeof(Transform), transform, new Component[] { transform } },
                new object[] { typeof(Component), transform, new Component[] { transform, derived, bystander, recorder } },
                new object[] { typeof(Behaviour), derived, new Component[] { derived, bystander, recorder } },
                // Script classes match their own and derived scripts, and
                // interfaces the scripts that implement them.
                new object[] { typeof(MonoBehaviour), derived, new Component[] { derived, bystander, recorder } },
                new object[] { typeof(Recorder), derived, new Component[] { derived, recorder } },
                new object[] { typeof(DerivedRecorder), derived, new Component[] { derived } },
                new object[] { typeof(IGreeter), derived, new Component[] { derived, recorder } },
                // An engine class without a native class finds nothing.
                new object[] { typeof(Resources), null, new Component[0] },
                new object[] { typeof(string), null, new Component[0] },
            };
            foreach (object[] c in cases)
            {
                Type type = (Type)c[0];
                Assert.AreSame(c[1], gameObject.GetComponent(type), "GetComponent " + type.Name);
                Assert.AreSame(c[1], transform.GetComponent(type), "Component.GetComponent " + type.Name);
                Assert.AreEqual((Component[])c[2], gameObject.GetComponents(type), "GetComponents " + type.Name);
                Assert.AreEqual(typeof(Component[]), gameObject.GetComponents(type).GetType(), type.Name);
            }
            Assert.AreEqual(typeof(Recorder[]), gameObject.GetComponents<Recorder>().GetType(), "the generic form is typed");
            Assert.AreEqual(new Component[] { derived, recorder }, gameObject.GetComponents<Recorder>());
            Assert.AreSame(derived, recorder.GetComponent<Recorder>(), "Component.GetComponent<T> searches its game object");

            Assert.IsNull(gameObject.GetComponent((Type)null));
            Assert.IsNull(gameObject.GetComponents(null), "null, not an empty array");

            // By name: an engine component class, else a script's class name.
            Assert.AreSame(transform, gameObject.GetComponent("Transform"));
            Assert.AreSame(derived, gameObject.GetComponent("Recorder"), "a derived script counts");
            Assert.IsNull(gameObject.GetComponent("NoSuchThing"));
            Scene.Clear();
        }

        [Test]
        public void ComponentsAreAddedByTypeAndByNameWithTheEngineRules()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Host");
            Assert.IsNotNull(gameObject.AddComponent<Recorder>());
            Assert.IsNotNull(gameObject.AddComponent("Bystander"), "by script class name");
            Assert.IsNull(gameObject.AddComponent(typeof(Transform)), "one transform only");
            Assert.IsNull(gameObject.AddComponent("NoSuchClass"));
            Assert.IsNull(gameObject.AddComponent((Type)null));
            Assert.IsNull(gameObject.AddComponent(typeof(Resources)), "an engine class that is no component");
            string[] log = EngineState.TakeLog();
            Assert.IsTrue(Scene.Logged(log, "log Can't add component because class 'NoSuchClass' doesn't exist!"), "a refusal is a plain message");
            Assert.IsFalse(Scene.Logged(log, "error "), string.Join("\n", log));
            Assert.AreEqual(3, gameObject.GetComponents(typeof(Component)).Length);
            Scene.Clear();
        }

        [Test]
        public void TagsMustBeDefinedAndUntaggedObjectsAreNeverFoundByTag()
        {
            Scene.Clear();
            GameObject player = new GameObject("Hero");
            GameObject other = new GameObject("Other");
            GameObject hidden = new GameObject("Hidden");
            Assert.AreEqual("Untagged", player.tag);
            player.tag = "Player";
            hidden.tag = "Player";
            hidden.active = false;
            Assert.AreEqual("Player", player.tag);
            Assert.AreEqual("Player", player.transform.tag);
            Assert.IsTrue(player.CompareTag("Player"));
            Assert.IsFalse(other.CompareTag("Player"));
            Assert.AreSame(player, GameObject.FindGameObjectWithTag("Player"), "inactive objects are not found");
            Assert.AreSame(player, GameObject.FindWithTag("Player"));
            Assert.AreEqual(new GameObject[] { player }, GameObject.FindGameObjectsWithTag("Player"));
            Assert.IsNull(GameObject.FindGameObjectWithTag("Untagged"));
            Assert.AreEqual(new GameObject[0], GameObject.FindGameObjectsWithTag("Untagged"));
            Assert.AreEqual(new GameObject[0], GameObject.FindGameObjectsWithTag("Respawn"));

            Action[] undefined = {
                () => player.tag = "Wizard",
                () => player.CompareTag("Wizard"),
                () => GameObject.FindGameObjectWithTag("Wizard"),
                () => GameObject.FindGameObjectsWithTag("Wizard"),
            };
            foreach (Action use in undefined)
                Assert.AreEqual("Tag: Wizard is not defined!", Assert.Throws<QuarnException>(use).Message);
            Assert.AreEqual("Player", player.tag, "a refused tag changes nothing");

            // The tag name is checked before the object.
            Object.DestroyImmediate(other);
            Assert.AreEqual("Tag: Wizard is not defined!", Assert.Throws<QuarnException>(() => other.CompareTag("Wizard")).Message);
            Assert.Throws<NullReferenceException>(() => other.CompareTag("Player"));
            Scene.Clear();
        }

        [Test]
        public void LayersOutsideZeroToThirtyOneAreRefusedWithAnError()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Layered");
            // (value set, layer afterwards, refused)
            object[][] cases = {
                new object[] { 31, 31, false },
                new object[] { 32, 31, true },
                new object[] { -1, 31, true },
                new object[] { 0, 0, false },
            };
            foreach (object[] c in cases)
            {
                EngineState.TakeLog();
                gameObject.layer = (int)c[0];
                Assert.AreEqual((int)c[1], gameObject.layer, "layer " + c[0]);
                Assert.AreEqual((bool)c[2], Scene.Logged(EngineState.TakeLog(), "error A game object can only be in one layer. The layer needs to be in the range [0...32]"), "layer " + c[0]);
            }
            Assert.AreEqual(0, LayerMask.NameToLayer("Default"));
            Assert.AreEqual(-1, LayerMask.NameToLayer("No Such Layer"));

            gameObject.isStatic = true;
            Assert.IsFalse(gameObject.isStatic);
            Assert.AreSame(gameObject, gameObject.gameObject);
            Scene.Clear();
        }

        [Test]
        public void MessagesReachTheScriptsOfActiveGameObjectsWhetherTheyAreEnabledOrNot()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Root", "Middle", "Leaf");
            foreach (GameObject gameObject in chain)
                gameObject.AddComponent<Recorder>();
            chain[0].AddComponent<Bystander>();
            chain[1].GetComponent<Recorder>().enabled = false;
            Recorder.Take();

            chain[1].SendMessage("Hello");
            chain[1].SendMessage("Greet", "you");
            chain[1].SendMessage("NoSuchMethod", null, SendMessageOptions.DontRequireReceiver);
            chain[1].SendMessage("NoSuchMethod");
            chain[1].SendMessage(null);
            Assert.AreEqual(new[] { "Middle Hello", "Middle Greet you" }, Recorder.Take(), "a disabled script is called");

            chain[2].SendMessageUpwards("Hello");
            Assert.AreEqual(new[] { "Leaf Hello", "Middle Hello", "Root Hello" }, Recorder.Take(), "nearest first");
            chain[0].BroadcastMessage("Greet", "all");
            Assert.AreEqual(new[] { "Root Greet all", "Middle Greet all", "Leaf Greet all" }, Recorder.Take(), "parents before children");

            chain[1].active = false;
            chain[1].SendMessage("Hello");
            Assert.AreEqual(new string[0], Recorder.Take(), "an inactive game object receives nothing");
            chain[0].BroadcastMessage("Hello");
            Assert.AreEqual(new[] { "Root Hello", "Leaf Hello" }, Recorder.Take(), "an active child of an inactive parent receives it");

            // A method that returns an enumerator runs as a coroutine.
            chain[0].SendMessage("Twice");
            Assert.AreEqual(new[] { "Root Twice 0" }, Recorder.Take());
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new[] { "Root Twice 1" }, Recorder.Take());
            Assert.AreEqual(new string[0], EngineState.TakeLog(), "messages log nothing");
            Scene.Clear();
        }

        [Test]
        public void ActivationAndSearchesWalkTheHierarchy()
        {
            Scene.Clear();
            GameObject[] chain = Scene.Chain("Top", "Mid", "Bottom");
            Recorder bottom = chain[2].AddComponent<Recorder>();
            Recorder top = chain[0].AddComponent<Recorder>();
            Assert.AreSame(top, chain[0].GetComponentInHierarchy<Recorder>(), "the object itself first");
            chain[0].active = false;
            Assert.AreSame(bottom, chain[0].GetComponentInHierarchy(typeof(Recorder)), "an inactive object's own components are skipped");
            Assert.AreEqual(new Component[] { bottom }, chain[0].GetComponentsInHierarchy(typeof(Recorder)));
            Assert.AreEqual(new Component[] { top, bottom }, chain[0].GetComponentsInHierarchy(typeof(Recorder), true));
            Assert.AreEqual(typeof(Recorder[]), chain[0].GetComponentsInHierarchy(typeof(Recorder)).GetType());
            Assert.AreEqual(new Recorder[] { top, bottom }, chain[0].GetComponentsInHierarchy<Recorder>(true));
            Assert.AreSame(bottom, top.GetComponentInHierarchy<Recorder>());

            chain[0].SetActiveWithChildren(true);
            foreach (GameObject gameObject in chain)
                Assert.IsTrue(gameObject.active, gameObject.name);
            chain[0].SetActiveWithChildren(false);
            foreach (GameObject gameObject in chain)
                Assert.IsFalse(gameObject.active, gameObject.name);
            chain[0].SetActiveWithChildren(true);

            Assert.AreSame(chain[2], GameObject.Find("Top/Mid/Bottom"));
            Assert.AreSame(chain[0], GameObject.Find("/Top"));
            Assert.AreSame(chain[1], GameObject.Find("Mid"), "a child found by its own name");
            Assert.IsNull(GameObject.Find("Top/Nothing"));
            Assert.IsNull(GameObject.Find(""));
            Scene.Clear();
        }

        [Test]
        public void ResourcesLoadByPathWhateverTheCaseAndFindComponentsOfGameObjects()
        {
            Scene.Clear();
            GameObject prefab = new GameObject("Prefab");
            Recorder script = prefab.AddComponent<Recorder>();
            EngineState.AddResource("Enemies/Goblin", prefab);

            Assert.AreSame(prefab, Resources.Load("enemies/goblin"));
            Assert.AreSame(prefab, Resources.Load("ENEMIES/Goblin"), "letter case does not matter");
            Assert.AreSame(prefab, Resources.Load("Enemies/Goblin", typeof(GameObject)));
            Assert.AreSame(script, Resources.Load("Enemies/Goblin", typeof(Recorder)), "a game object's component of the type");
            Assert.AreSame(prefab.transform, Resources.Load("Enemies/Goblin", typeof(Transform)));
            Assert.IsNull(Resources.Load("Enemies/Goblin", typeof(DerivedRecorder)));
            Assert.IsNull(Resources.Load("Enemies/Orc"));
            Assert.Throws<NullReferenceException>(() => Resources.Load("Enemies/Goblin", null));
            Scene.Clear();
        }

        [Test]
        public void PrimitivesAreNamedAfterTheirShapeAndUnknownShapesGiveNull()
        {
            Scene.Clear();
            EngineState.TakeLog();
            string[] names = { "Sphere", "Capsule", "Cylinder", "Cube", "Plane" };
            // The player registers no collider kind but the box: the others are refused.
            string[] refused = { "SphereCollider", "CapsuleCollider", "CapsuleCollider", null, "MeshCollider" };
            for (int i = 0; i < names.Length; i++)
            {
                GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)i);
                Assert.IsNotNull(primitive, names[i]);
                Assert.AreEqual(names[i], primitive.name);
                Assert.IsNotNull(primitive.transform);
                Assert.IsNotNull(primitive.GetComponent("MeshFilter"), names[i] + " shows a mesh");
                Assert.IsNotNull(primitive.GetComponent("MeshRenderer"), names[i] + " draws it");
                string[] log = EngineState.TakeLog();
                if (refused[i] == null)
                    Assert.IsNotNull(primitive.collider, names[i] + " collides");
                else
                {
                    Assert.IsNull(primitive.collider, names[i] + " has no collider");
                    Assert.IsTrue(Scene.Logged(log, "error Can't add component because class '" + refused[i] + "' doesn't exist!"), string.Join("\n", log));
                }
            }
            Assert.IsNull(GameObject.CreatePrimitive((PrimitiveType)5));
            Assert.IsNull(GameObject.CreatePrimitive((PrimitiveType)(-1)));
            Scene.Clear();
        }

        // With the player's built-in resources each primitive shows its own
        // mesh at its documented size and draws with the default material.
        [Test]
        public void PrimitivesShowTheirBuiltinMeshAtItsSizeWithTheDefaultMaterial()
        {
            Assert.IsTrue(EngineState.LoadBuiltinResources(), "the built data folder has the built-in resources");
            Scene.Clear();
            EngineState.TakeLog();
            Vector3[] sizes = { new Vector3(1, 1, 1), new Vector3(1, 2, 1), new Vector3(1, 2, 1), new Vector3(1, 1, 1), new Vector3(10, 0, 10) };
            Mesh[] meshes = new Mesh[sizes.Length];
            for (int i = 0; i < sizes.Length; i++)
            {
                GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)i);
                string name = primitive.name;
                meshes[i] = ((MeshFilter)primitive.GetComponent("MeshFilter")).sharedMesh;
                Assert.IsNotNull(meshes[i], name + " has a mesh");
                for (int j = 0; j < i; j++)
                    Assert.IsFalse(ReferenceEquals(meshes[j], meshes[i]), name + " has a mesh of its own");
                Renderer renderer = (Renderer)primitive.GetComponent("MeshRenderer");
                Assert.IsNotNull(renderer.sharedMaterial, name + " has a material");
                Assert.AreEqual("Default-Diffuse", renderer.sharedMaterial.name);
                Vector3 size = renderer.bounds.size;
                Assert.AreEqual(sizes[i].x, size.x, 1e-3f, name + " width");
                Assert.AreEqual(sizes[i].y, size.y, 1e-3f, name + " height");
                Assert.AreEqual(sizes[i].z, size.z, 1e-3f, name + " depth");
                Assert.AreEqual(Vector3.zero, renderer.bounds.center, name + " is centred on its object");
            }
            // The refusals of unregistered colliders are the previous test's
            // concern; nothing else may be logged.
            foreach (string line in EngineState.TakeLog())
                Assert.IsTrue(line.Contains("Can't add component because class"), line);
            Scene.Clear();
        }

        [Test]
        public void TheAnimationCallsOfGameObjectsAreRefusedWithAnError()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Animated");
            gameObject.StopAnimation();
            gameObject.PlayAnimation(null);
            string[] log = EngineState.TakeLog();
            Assert.IsTrue(Scene.Logged(log, "error gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();"));
            Assert.IsTrue(Scene.Logged(log, "error gameObject.PlayAnimation(); is not supported anymore."));
            Scene.Clear();
        }
    }
}
