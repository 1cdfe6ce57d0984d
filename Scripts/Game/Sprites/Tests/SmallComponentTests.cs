using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class SmallComponentTests
    {
        const string kShader = "Shader \"Test/Queued\" { Properties { _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Pass { } } }";
        static Shader s_Shader;

        static Material NewMaterial(string name)
        {
            if (s_Shader == null)
                s_Shader = (Shader)EngineState.MakeShader(kShader);
            Material material = new Material(s_Shader);
            material.name = name;
            return material;
        }

        [Test]
        public void TheMaterialCopyTakesTheTextureOfTheDeviceClass()
        {
            Sprites.Clear();
            Texture2D low = new Texture2D(4, 4);
            Texture2D high = new Texture2D(8, 8);
            EngineState.AddResource("SmallComponents/Low", low);
            EngineState.AddResource("SmallComponents/High", high);
            EngineState.AddResource("SmallComponents/Material", NewMaterial("Not a texture"));
            Assert.AreEqual(DeviceClass.HighDensityPhone, QuadBuilder.GetDeviceClass(), "the stand-in phone");

            GameObject go = Sprites.Rendering("Setup");
            Renderer renderer = go.GetComponent<MeshRenderer>();
            EditorMaterialSetup setup = go.AddComponent<EditorMaterialSetup>();
            setup.Refresh();
            Assert.IsNull(setup.materialInstance, "no source: nothing");
            Assert.IsNull(renderer.sharedMaterial);

            Material source = NewMaterial("Source");
            setup.lowResTexturePath = "SmallComponents/Low";
            setup.highResTexturePath = "SmallComponents/High";
            setup.highResDeviceMask = 4;   // class 2
            setup.SourceMaterial = source;
            Material copy = setup.materialInstance;
            Assert.IsNotNull(copy);
            Assert.AreNotEqual(source, copy);
            Assert.AreSame(copy, renderer.sharedMaterial);
            Assert.AreEqual(EditorMaterialSetup.HighResMaterialName, copy.name);
            Assert.AreEqual(high, EngineState.MaterialTexture(copy, "_MainTex"));
            Assert.AreEqual(null, EngineState.MaterialTexture(source, "_MainTex"), "the source stays as it was");

            // mask, low path -> material name, texture (null: none)
            object[][] cases =
            {
                new object[] { 8, "SmallComponents/Low", EditorMaterialSetup.LowResMaterialName, low },
                new object[] { 4 | 8, "SmallComponents/Low", EditorMaterialSetup.HighResMaterialName, high },
                new object[] { 0, "SmallComponents/Missing", EditorMaterialSetup.LowResMaterialName, null },
                new object[] { 0, "SmallComponents/Material", EditorMaterialSetup.LowResMaterialName, null },
            };
            foreach (object[] c in cases)
            {
                setup.HighResDeviceMask = (int)c[0];
                setup.LowResTexturePath = (string)c[1];
                string name = c[0] + " " + c[1];
                Assert.AreSame(copy, setup.materialInstance, name + ": the same copy");
                Assert.AreEqual((string)c[2], copy.name, name);
                Assert.AreEqual(c[3], EngineState.MaterialTexture(copy, "_MainTex"), name);
            }
            Assert.AreEqual(0, Sprites.Problems().Count, "a missing texture is not reported");

            // An unchanged setting does not refresh: the renderer keeps what it was given.
            renderer.sharedMaterial = null;
            setup.HighResDeviceMask = 0;
            setup.LowResTexturePath = "SmallComponents/Material";
            setup.SourceMaterial = source;
            Assert.IsNull(renderer.sharedMaterial);
            setup.HighResTexturePath = "SmallComponents/Low";
            Assert.AreSame(copy, renderer.sharedMaterial, "a changed one does");

            // Another source makes a new copy and destroys the old one.
            setup.SourceMaterial = NewMaterial("Other");
            Assert.AreNotEqual(copy, setup.materialInstance);
            Assert.IsTrue(copy == null, "destroyed");
            Assert.AreEqual(7, EditorMaterialSetup.LowResMaterialName.Length);
            Assert.AreEqual(6, EditorMaterialSetup.HighResMaterialName.Length);
            Sprites.Clear();
        }

        [Test]
        public void TheQueueShiftsOnTheRenderersOwnMaterials()
        {
            Sprites.Clear();
            Material shared = NewMaterial("Shared");
            shared.renderQueue = 3000;
            GameObject root = Sprites.Rendering("Group");
            GameObject child = Sprites.Rendering("Child");
            GameObject hidden = Sprites.Rendering("Hidden");
            GameObject single = Sprites.Rendering("Single");
            child.transform.parent = root.transform;
            hidden.transform.parent = root.transform;
            foreach (GameObject go in new GameObject[] { root, child, hidden, single })
                go.GetComponent<MeshRenderer>().sharedMaterial = shared;
            hidden.active = false;
            RenderQueueSetter group = root.AddComponent<RenderQueueSetter>();
            group.renderQueueOffset = 5;
            group.includeChildren = true;
            single.AddComponent<RenderQueueSetter>().renderQueueOffset = -10;
            EngineState.PlayerFrame(0.125f);

            Assert.AreEqual(2990, single.GetComponent<MeshRenderer>().material.renderQueue);
            Assert.AreEqual(3005, root.GetComponent<MeshRenderer>().material.renderQueue);
            Assert.AreEqual(3005, child.GetComponent<MeshRenderer>().material.renderQueue);
            Assert.AreEqual(shared, hidden.GetComponent<MeshRenderer>().sharedMaterial, "inactive objects are left out");
            Assert.AreEqual(3000, shared.renderQueue, "the shared material keeps its queue");
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(2990, single.GetComponent<MeshRenderer>().material.renderQueue, "once, at the start");
            Sprites.Clear();
        }

        [Test]
        public void AProceduralMeshWithoutAUrlBuildsNothing()
        {
            Sprites.Clear();
            GameObject go = Sprites.Rendering("Procedural");
            ProceduralMesh procedural = go.AddComponent<ProceduralMesh>();
            Assert.AreEqual(4, procedural.vertices.Length);
            Assert.AreEqual(new float[] { 50, 50 }, new float[] { procedural.width, procedural.height });
            EngineState.PlayerFrame(0.125f);
            Assert.IsNull(procedural.mesh);
            Assert.IsNull(go.GetComponent<MeshFilter>().sharedMesh);

            procedural.width = 20;
            procedural.height = 10;
            procedural.BuildMesh();
            Mesh mesh = go.GetComponent<MeshFilter>().sharedMesh;
            Assert.AreSame(procedural.mesh, mesh);
            Assert.AreEqual(new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, 10, 0), new Vector3(20, 10, 0), new Vector3(20, 0, 0) }, mesh.vertices);
            Assert.AreEqual(new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0) }, mesh.uv);
            Assert.AreEqual(new Vector3[] { Vector3.back, Vector3.back, Vector3.back, Vector3.back }, mesh.normals);
            Assert.AreEqual(new int[] { 0, 1, 2, 2, 3, 0 }, mesh.triangles);
            Assert.AreEqual(22, ProceduralMesh.LoadFailedPrefix.Length);
            Assert.AreEqual(8, ProceduralMesh.LoadFailedInfix.Length);
            Sprites.Clear();
        }
    }
}
