using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class SceneObjectBuilderTests
    {
        static Shader s_SceneShader;
        static Mesh s_UnitQuad;

        static Mesh UnitQuad()
        {
            if (s_UnitQuad == null)
            {
                s_UnitQuad = new Mesh();
                s_UnitQuad.vertices = new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) };
                s_UnitQuad.triangles = new[] { 2, 1, 0, 3, 2, 0 };
            }
            return s_UnitQuad;
        }

        // Sprites with fill and edge data as asked; both meshes the unit quad.
        static SpriteSet SceneSet(params string[] names)
        {
            if (s_SceneShader == null)
                s_SceneShader = (Shader)EngineState.MakeShader("Shader \"Test/Scene\" { SubShader { Pass { } } }");
            EngineState.AddScript(typeof(SpriteSet));
            SpriteSet set = new SpriteSet();
            set.shader = s_SceneShader;
            foreach (string name in names)
            {
                SpriteSet.Sprite sprite = new SpriteSet.Sprite();
                sprite.name = name;
                sprite.pixelSize = new Vector2(20, 10);
                if (!name.StartsWith("Edgeless"))
                    sprite.edgeData.elements = new Vector2[1];
                if (!name.StartsWith("Fill-less"))
                    sprite.fillData.elements = new Vector2[1];
                sprite.fillMesh = UnitQuad();
                sprite.edgeMesh = UnitQuad();
                set.sprites.Add(sprite);
            }
            EngineState.TakeLog();
            return set;
        }

        static SceneObjectBuilder MakeBuilder(SpriteSet set)
        {
            EngineState.AddScript(typeof(SceneObjectBuilder));
            EngineState.AddScript(typeof(HelperRoot));
            SceneObjectBuilder builder = new GameObject("Scenery").AddComponent<SceneObjectBuilder>();
            builder.SetSpriteSet(set);
            return builder;
        }

        // A placed object of unit size at (x, y).
        static int Unit(SceneObjectBuilder builder, string sprite, float x, float y)
        {
            int i = builder.AddSprite(builder.spriteSet.FindSprite(sprite), new Vector2(x, y));
            builder.objects[i].transform.localScale = Vector3.one;
            return i;
        }

        [Test]
        public void PlacedSpritesCarryTheirLayers()
        {
            Grids.Clear();
            SpriteSet set = SceneSet("Rock", "Edgeless", "Fill-less");
            SceneObjectBuilder builder = MakeBuilder(set);
            Assert.AreEqual("Scenery" + SceneObjectBuilder.SceneRootSuffix, builder.sceneRoot.name);
            Assert.AreEqual(HelperRoot.HelperRootName, builder.sceneRoot.transform.parent.name);
            object[][] cases =
            {
                new object[] { "Rock", new[] { GridSceneBuilder.EdgeLayerChildName, GridSceneBuilder.FillLayerChildName } },
                new object[] { "Edgeless", new[] { GridSceneBuilder.FillLayerChildName } },
                new object[] { "Fill-less", new[] { GridSceneBuilder.EdgeLayerChildName } },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                int i = builder.AddSprite(set.FindSprite(name), new Vector2(1, 2));
                GameObject placed = builder.objects[i];
                Assert.AreEqual(name, placed.name);
                Assert.AreEqual(builder.sceneRoot.transform, placed.transform.parent, name);
                Assert.AreEqual(new Vector3(1, 2, 0), placed.transform.localPosition, name);
                Assert.AreEqual(new Vector3(20, 10, 1), placed.transform.localScale, name + ": no camera, ten units high");
                List<string> children = new List<string>();
                foreach (Transform child in placed.transform)
                {
                    children.Add(child.name);
                    Material expected = child.name == GridSceneBuilder.EdgeLayerChildName ? set.GetMaterial() : set.GetAlternateMaterial();
                    Assert.AreSame(expected, child.GetComponent<Renderer>().sharedMaterial, name + " " + child.name);
                    Assert.AreSame(UnitQuad(), child.GetComponent<MeshFilter>().sharedMesh, name);
                }
                Assert.AreEqual((string[])c[1], children.ToArray(), name);
            }
            builder.ReplaceSprite(set.FindSprite("Edgeless"), 0);
            Assert.AreEqual("Edgeless", builder.GetName(0));
            Assert.AreEqual(1, builder.objects[0].transform.childCount, "the old layers go");
            Assert.AreEqual(3, builder.ObjectCount());

            builder.SetEdgeRenderQueueOffset(7);
            Renderer edge = builder.objects[2].transform.Find(GridSceneBuilder.EdgeLayerChildName).GetComponent<Renderer>();
            Assert.AreEqual(set.GetMaterial().renderQueue + 7, edge.sharedMaterial.renderQueue);

            builder.SetHidden(true);
            Assert.IsTrue(builder.IsHidden());
            Assert.IsFalse(builder.objects[1].transform.GetChild(0).gameObject.active, "descendants too");
            builder.SetHidden(false);
            Assert.IsFalse(builder.IsHidden());
            builder.Rebuild();
            Assert.AreEqual(0, builder.ObjectCount());
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void MovesScalesAndTurns()
        {
            Grids.Clear();
            SceneObjectBuilder builder = MakeBuilder(SceneSet("Rock"));
            builder.transform.position = new Vector3(10, 0, 3);
            builder.ResetRoot();
            int a = Unit(builder, "Rock", 1, 1), b = Unit(builder, "Rock", 2, 2);
            builder.MoveBy(a, new Vector2(0.5f, -1));
            builder.MoveAll(new Vector2(1, 1));
            Assert.AreEqual(new Vector2(2.5f, 1), builder.GetPosition(a));
            Assert.AreEqual(new Vector3(13, 3, 3), builder.GetWorldPosition(b));
            builder.SetPosition(b, new Vector2(0, 0));
            builder.SetScale(b, new Vector2(2, 3));
            Assert.AreEqual(new Vector3(2, 3, 0), builder.objects[b].transform.localScale, "z scale 0");
            Assert.AreEqual(new Vector2(2, 3), builder.GetScale(b));
            builder.SetRotation(b, 90);
            Assert.AreEqual(90, builder.GetRotation(b), 1e-3);
            Vector3 p0, p1, p2, p3;
            builder.GetCorners(b, out p0, out p1, out p2, out p3);
            float[] got = { p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y };
            float[] want = { 10, 0, 10, 2, 7, 2, 7, 0 };
            for (int i = 0; i < got.Length; i++)
                Assert.AreEqual(want[i], got[i], 1e-4, "corner value " + i);
        }

        [Test]
        public void PickAtPrefersAnyObjectToTheSkipped()
        {
            Grids.Clear();
            SceneObjectBuilder builder = MakeBuilder(SceneSet("Rock"));
            Unit(builder, "Rock", 0, 0);
            Unit(builder, "Rock", 0.5f, 0);
            object[][] cases =
            {
                new object[] { "overlap, skip 0", 0.75f, 0.5f, 0, 1 },
                new object[] { "overlap, skip 1", 0.75f, 0.5f, 1, 0 },
                new object[] { "object 0 alone, skip 0", 0.25f, 0.5f, 0, 0 },
                new object[] { "nothing there", 5f, 5f, -1, -1 },
                new object[] { "on the far edge", 1.5f, 1f, -1, 1 },
            };
            foreach (object[] c in cases)
                Assert.AreEqual((int)c[4], builder.PickAt(new Vector2((float)c[1], (float)c[2]), (int)c[3]), (string)c[0]);
        }

        [Test]
        public void DuplicatesStepByTheirOwnSize()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "once right, outside the bounds", 2, false, new Rect(50, 50, 1, 1), new[] { "0,0", "1,0" } },
                new object[] { "once down", 3, false, new Rect(0, 0, 0, 0), new[] { "0,0", "0,-1" } },
                new object[] { "repeated right to the first copy wholly outside", 2, true, new Rect(0, 0, 3, 1),
                               new[] { "0,0", "1,0", "2,0", "3,0", "4,0" } },
                new object[] { "repeated left", 0, true, new Rect(-2, 0, 3, 1), new[] { "0,0", "-1,0", "-2,0", "-3,0", "-4,0" } },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                SceneObjectBuilder builder = MakeBuilder(SceneSet("Rock"));
                Unit(builder, "Rock", 0, 0);
                builder.SetBounds((Rect)c[3]);
                int last = builder.DuplicateInDirection(0, (int)c[1], (bool)c[2]);
                List<string> at = new List<string>();
                foreach (GameObject o in builder.objects)
                {
                    Vector3 p = o.transform.position;
                    at.Add(Mathf.RoundToInt(p.x) + "," + Mathf.RoundToInt(p.y));
                    Assert.AreEqual("Rock", o.name, name);
                    Assert.AreEqual(builder.sceneRoot.transform, o.transform.parent, name);
                }
                Assert.AreEqual((string[])c[4], at.ToArray(), name);
                Assert.AreEqual(builder.ObjectCount() - 1, last, name + ": the last copy's index");
                Grids.Clear();
            }
            SceneObjectBuilder lone = MakeBuilder(SceneSet("Rock"));
            Assert.AreEqual(-1, lone.DuplicateInDirection(0, 2, false));
            Assert.AreEqual(new List<string> { "warning " + SceneObjectBuilder.BadObjectIndexWarning + "0" }, Grids.Problems());
        }

        [Test]
        public void RepeatToXExtendsTheGroupRight()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "x left of the right edge", -1f, new[] { -2f } },
                new object[] { "three steps to pass 5", 5f, new[] { -2f, 0f, 2f, 4f } },
            };
            foreach (object[] c in cases)
            {
                SceneObjectBuilder builder = MakeBuilder(SceneSet("Rock"));
                int i = Unit(builder, "Rock", -2, 0);
                builder.objects[i].transform.localScale = new Vector3(2, 1, 1);
                builder.RepeatToX((float)c[1]);
                List<float> xs = new List<float>();
                foreach (GameObject o in builder.objects)
                    xs.Add(o.transform.position.x);
                Assert.AreEqual((float[])c[2], xs.ToArray(), (string)c[0]);
                Grids.Clear();
            }
        }

        [Test]
        public void RemovalAndRefreshKeepTheListWhole()
        {
            Grids.Clear();
            SpriteSet set = SceneSet("A", "B", "C", "D");
            SceneObjectBuilder builder = MakeBuilder(set);
            foreach (string name in new[] { "A", "B", "C", "D", "A" })
                Unit(builder, name, 0, 0);
            builder.RemoveObjects(new List<int> { 3, 0 });
            Assert.AreEqual(new[] { "B", "C", "A" }, new[] { builder.GetName(0), builder.GetName(1), builder.GetName(2) });
            builder.RemoveObject(2);
            Assert.AreEqual(2, builder.ObjectCount());

            Unit(builder, "D", 0, 0);
            Object.DestroyImmediate(builder.objects[0]);
            set.sprites.RemoveAt(2);
            Mesh other = new Mesh();
            set.FindSprite("D").fillMesh = other;
            List<int> missing = new List<int> { 42 };
            builder.Refresh(missing);
            Assert.AreEqual(new List<string> { "warning " + SceneObjectBuilder.BrokenObjectWarning }, Grids.Problems());
            Assert.AreEqual(new[] { "C", "D" }, new[] { builder.GetName(0), builder.GetName(1) });
            Assert.AreEqual(new[] { 0 }, missing.ToArray(), "C's sprite is gone");
            Assert.AreSame(other, builder.objects[1].transform.Find(GridSceneBuilder.FillLayerChildName).GetComponent<MeshFilter>().sharedMesh);

            builder.spriteSet = null;
            builder.Refresh(null);
            Assert.AreEqual(new List<string> { "warning " + SceneObjectBuilder.MissingSpriteSetWarning + "Scenery" }, Grids.Problems());
        }

        [Test]
        public void ExportAndImportGiveTheSameArrangement()
        {
            Grids.Clear();
            SpriteSet set = SceneSet("Rock", "Bush");
            SceneObjectBuilder builder = MakeBuilder(set);
            builder.transform.position = new Vector3(0, 0, 4);
            builder.ResetRoot();
            int a = Unit(builder, "Rock", 1, 2);
            builder.SetRotation(a, 30);
            int b = Unit(builder, "Bush", -3, 0.5f);
            builder.SetScale(b, new Vector2(2, 0.5f));
            SceneObjectData data = builder.Export();
            Assert.AreEqual("Scenery", data.name);
            Assert.AreEqual(4f, data.depth);
            Assert.AreSame(set, data.spriteSet);

            GameObject parent = new GameObject("Level");
            data.entries.Add(new SceneObjectEntry { name = "Gone", scale = Vector2.one });
            GameObject made = SceneObjectBuilder.Import(data, parent.transform);
            Assert.AreEqual(new List<string> { "warning " + SceneObjectBuilder.ImportMissingSpriteWarning + "Gone" }, Grids.Problems());
            Assert.AreEqual(parent.transform, made.transform.parent);
            Assert.AreEqual(new Vector3(0, 0, 4), made.transform.position);
            SceneObjectBuilder copy = made.GetComponent<SceneObjectBuilder>();
            Assert.AreEqual(2, copy.ObjectCount());
            for (int i = 0; i < 2; i++)
            {
                Assert.AreEqual(builder.GetName(i), copy.GetName(i));
                Assert.AreEqual(builder.GetPosition(i), copy.GetPosition(i));
                Assert.AreEqual(builder.GetRotation(i), copy.GetRotation(i), 1e-3);
                Assert.AreEqual(builder.GetScale(i), copy.GetScale(i));
                Assert.AreEqual(0f, copy.objects[i].transform.localScale.z, "imported z scale");
            }

            data.spriteSet = null;
            Assert.IsNull(SceneObjectBuilder.Import(data, parent.transform));
            Assert.AreEqual(new List<string> { "error " + SceneObjectBuilder.ImportNoSpriteSetError + "Scenery" }, Grids.Problems());
        }

        [Test]
        public void TooLowAQualityHidesThePlacedObjects()
        {
            Grids.Clear();
            int level = (int)QualitySettings.currentLevel;
            object[][] cases =
            {
                new object[] { "above the current level", level + 1, true },
                new object[] { "at the current level", level, false },
            };
            foreach (object[] c in cases)
            {
                SceneObjectBuilder builder = MakeBuilder(SceneSet("Rock"));
                builder.minQualityLevel = (int)c[1];
                Unit(builder, "Rock", 0, 0);
                EngineState.PlayerFrame(0.02f);
                Assert.AreEqual((bool)c[2], builder.IsHidden(), (string)c[0]);
                Assert.AreEqual(!(bool)c[2], builder.objects[0].active, (string)c[0]);
                Grids.Clear();
            }
        }

        [Test]
        public void DetachLeavesOrdinaryObjects()
        {
            Grids.Clear();
            SceneObjectBuilder builder = MakeBuilder(SceneSet("Rock"));
            Unit(builder, "Rock", 0, 0);
            GameObject root = builder.sceneRoot, placed = builder.objects[0];
            builder.Detach();
            Assert.IsTrue(builder == null, "the builder is gone");
            Assert.IsNull(root.transform.parent);
            Assert.AreEqual(root.transform, placed.transform.parent, "the placed objects stay");

            SceneObjectBuilder other = MakeBuilder(SceneSet("Rock"));
            GameObject otherRoot = other.sceneRoot;
            other.DestroyBuilder();
            Assert.IsTrue(other == null && otherRoot == null);
        }
    }
}
