using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Cameras and renderers as scripts reach them: the main camera, the
    // camera's settings, and how renderers share or copy their materials.
    public class CameraRendererTests
    {
        const string kShader = "Shader \"Test/Renderer\" { Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) } SubShader { Pass { } } }";

        static Camera NewCamera(string name, bool tagged, bool enabled)
        {
            GameObject gameObject = new GameObject(name);
            if (tagged)
                gameObject.tag = "MainCamera";
            Camera camera = gameObject.AddComponent<Camera>();
            camera.enabled = enabled;
            return camera;
        }

        [Test]
        public void TheMainCameraIsTheFirstTaggedOneThatIsEnabled()
        {
            // (cameras as name:tagged:enabled, the expected main camera's name or null)
            string[][] cases = {
                new string[] { "A:t:e B:t:e", "first" },
                new string[] { "A:t:- B:t:e", "B" },
                new string[] { "A:-:e B:t:-", null },
                new string[] { "A:-:e", null },
                new string[] { "", null },
            };
            foreach (string[] c in cases)
            {
                Scene.Clear();
                foreach (string entry in c[0].Split(new char[] { ' ' }, StringSplitOptions.RemoveEmptyEntries))
                {
                    string[] parts = entry.Split(':');
                    NewCamera(parts[0], parts[1] == "t", parts[2] == "e");
                }
                Camera main = Camera.main;
                if (c[1] == null)
                    Assert.IsNull(main, c[0]);
                else if (c[1] == "first")
                    // Both qualify: the one the tag search gives first.
                    Assert.AreSame(GameObject.FindGameObjectsWithTag("MainCamera")[0].GetComponent<Camera>(), main, c[0]);
                else
                    Assert.AreEqual(c[1], main.name, c[0]);
            }

            // Nothing is remembered: every read searches again.
            Scene.Clear();
            Camera only = NewCamera("Only", true, true);
            Assert.AreSame(only, Camera.main);
            only.enabled = false;
            Assert.IsNull(Camera.main);
            Scene.Clear();
        }

        [Test]
        public void CameraSettingsAndTheirAliases()
        {
            Scene.Clear();
            Camera camera = NewCamera("Camera", false, true);
            Assert.AreEqual(60.0f, camera.fieldOfView);
            Assert.AreEqual(0.3f, camera.nearClipPlane);
            Assert.AreEqual(1000.0f, camera.farClipPlane);
            Assert.AreEqual(camera.nearClipPlane, camera.nearClipAlias);
            Assert.AreEqual(camera.farClipPlane, camera.farClipAlias);
            Assert.IsFalse(camera.orthographic);
            camera.orthographicAlias = true;
            Assert.IsTrue(camera.orthographic);
            camera.orthographic = false;
            Assert.IsFalse(camera.orthographicAlias);
            Scene.Clear();
        }

        [Test]
        public void MembersOfADestroyedOrNullTargetRaiseAnEmptyNullReference()
        {
            Scene.Clear();
            Camera camera = NewCamera("Camera", false, true);
            MeshRenderer renderer = new GameObject("Renderer").AddComponent<MeshRenderer>();
            Material material = new Material((Shader)EngineState.MakeShader(kShader));
            Object.DestroyImmediate(camera.gameObject);
            Object.DestroyImmediate(renderer.gameObject);
            Object.DestroyImmediate(material);
            Action[] calls = {
                () => { float f = camera.fieldOfView; },
                () => camera.orthographic = true,
                () => camera.projectionMatrix = Matrix4x4.identity,
                () => camera.WorldToScreenPoint(Vector3.zero),
                () => { bool b = renderer.enabled; },
                () => { Material m = renderer.sharedMaterial; },
                () => renderer.material = null,
                () => { Bounds b = renderer.bounds; },
                () => material.SetColor("_Color", Color.red),
                () => { int q = material.renderQueue; },
                () => { Color c = material.color; },
            };
            for (int i = 0; i < calls.Length; i++)
            {
                NullReferenceException raised = Assert.Throws<NullReferenceException>(calls[i], "call " + i);
                Assert.AreEqual(typeof(NullReferenceException), raised.GetType(), "call " + i);
                Assert.AreEqual("", raised.Message, "call " + i);
            }
            Camera none = null;
            Assert.Throws<NullReferenceException>(() => { float f = none.nearClipPlane; }, "a null reference");
            Assert.Throws<NullReferenceException>(() => new Material((Material)null), "a null source material");
            Assert.Throws<NullReferenceException>(() => new Material((Shader)null), "a null shader");
            Scene.Clear();
        }

        [Test]
        public void RenderersShareWhatIsSetAndCopyWhatIsReadAsTheirOwn()
        {
            Scene.Clear();
            Shader shader = (Shader)EngineState.MakeShader(kShader);
            Material shared = new Material(shader);
            shared.name = "Shared";

            // (what a renderer without slots is given: "material", "sharedMaterial" or nothing)
            string[] setters = { "material", "sharedMaterial", null };
            foreach (string setter in setters)
            {
                MeshRenderer renderer = new GameObject("Renderer").AddComponent<MeshRenderer>();
                EngineState.SetMaterialCount(renderer, 0);
                Assert.IsNull(renderer.sharedMaterial, "no slot: " + setter);
                Assert.AreEqual(0, renderer.materials.Length, "no slot: " + setter);
                if (setter == "material")
                    renderer.material = shared;
                else if (setter == "sharedMaterial")
                    renderer.sharedMaterial = shared;
                if (setter == null)
                {
                    // A slot is made for the copy of the default material.
                    Material copy = renderer.material;
                    Assert.IsTrue(copy.name.EndsWith(" (Instance)"), copy.name);
                    Assert.AreSame(copy, renderer.sharedMaterial);
                    Assert.AreEqual(1, renderer.materials.Length);
                    continue;
                }
                // Setting made one slot and stored the material itself.
                Assert.AreSame(shared, renderer.sharedMaterial, setter);
                Assert.AreEqual(1, renderer.materials.Length, setter);

                Material own = renderer.material;
                Assert.AreNotEqual(shared, own, setter);
                Assert.AreEqual("Shared (Instance)", own.name, setter);
                Assert.AreSame(own, renderer.material, "the copy is made once: " + setter);
                Assert.AreSame(own, renderer.sharedMaterial, "the slot holds the copy: " + setter);
                renderer.sharedMaterial = null;
                Assert.IsNull(renderer.sharedMaterial, "null empties the slot: " + setter);
            }

            // Every slot's copy, in slot order, as an array of materials.
            MeshRenderer several = new GameObject("Several").AddComponent<MeshRenderer>();
            EngineState.SetMaterialCount(several, 2);
            several.sharedMaterial = shared;
            Material[] copies = several.materials;
            Assert.AreEqual(typeof(Material[]), copies.GetType());
            Assert.AreEqual(2, copies.Length);
            Assert.AreEqual("Shared (Instance)", copies[0].name);
            Assert.IsTrue(copies[1].name.EndsWith(" (Instance)"), "an empty slot: a copy of the default material");
            Assert.AreSame(copies[0], several.sharedMaterial);
            Scene.Clear();
        }

        [Test]
        public void ARendererCanBeSwitchedOff()
        {
            Scene.Clear();
            MeshRenderer renderer = new GameObject("Renderer").AddComponent<MeshRenderer>();
            Assert.IsTrue(renderer.enabled);
            renderer.enabled = false;
            Assert.IsFalse(renderer.enabled);
            renderer.enabled = true;
            Assert.IsTrue(renderer.enabled);
            Scene.Clear();
        }

        [Test]
        public void RendererBoundsAreTheMeshBoundsInTheWorld()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Quad");
            gameObject.transform.position = new Vector3(2, 0, 0);
            gameObject.transform.localScale = new Vector3(2, 2, 2);
            MeshRenderer renderer = gameObject.AddComponent<MeshRenderer>();
            Assert.AreEqual(Vector3.zero, renderer.bounds.extents, "no mesh: no bounds");

            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(-1, -1, 0), new Vector3(1, -1, 0), new Vector3(1, 1, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
            gameObject.AddComponent<MeshFilter>().sharedMesh = mesh;
            Bounds bounds = renderer.bounds;
            Check.Near(new Vector3(2, 0, 0), bounds.center, 1e-5f, "centre");
            Check.Near(new Vector3(2, 2, 0), bounds.extents, 1e-5f, "extents");
            Scene.Clear();
        }

        [Test]
        public void GizmosDrawNothingAndSayNothing()
        {
            EngineState.TakeLog();
            Gizmos.color = Color.red;
            Gizmos.matrix = Matrix4x4.identity;
            Gizmos.DrawLine(Vector3.zero, Vector3.one);
            Gizmos.DrawWireCube(Vector3.zero, Vector3.one);
            Assert.AreEqual(new string[0], EngineState.TakeLog());
        }
    }
}
