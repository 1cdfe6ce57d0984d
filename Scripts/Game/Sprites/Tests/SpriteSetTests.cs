using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class SpriteSetTests
    {
        [Test]
        public void SpritesAreFoundByNameOrKey()
        {
            SpriteSet.Sprite first = Sprites.Sprite("Ball", 10, 10);
            SpriteSet.Sprite second = Sprites.Sprite("Ball", 20, 20);
            second.key = "red";
            SpriteSet.Sprite nameless = Sprites.Sprite(null, 5, 5);
            SpriteSet set = Sprites.Set(first, second, nameless);
            Assert.AreSame(first, set.FindSprite("Ball"), "the first of two with one name");
            Assert.AreSame(second, set.GetSprite("red"));
            Assert.IsNull(set.GetSprite("Ball"), "keys, never names");
            Assert.AreSame(first, set.GetSprite(""), "a key never set is empty");
            Assert.AreSame(nameless, set.FindSprite(null));
            Assert.IsNull(set.FindSprite("Missing"));
        }

        [Test]
        public void MaterialsAreMadeOnceEachWithTheDevicesTexture()
        {
            Sprites.Clear();
            SpriteSet set = Sprites.Set(Sprites.Sprite("Ball", 10, 10));
            set.lowResTexturePath = "SpriteTests/Low";
            set.highResTexturePath = "SpriteTests/High";
            EngineState.AddResource("SpriteTests/Low", new Texture2D(4, 4));
            EngineState.AddResource("SpriteTests/High", new Texture2D(8, 8));
            int deviceClass = QuadBuilder.GetDeviceClass();

            set.highResDeviceMask = ~(1 << deviceClass);
            Assert.IsFalse(set.UsesHighResTexture());
            Material material = set.GetMaterial();
            Assert.AreSame(material, set.GetMaterial());
            Assert.AreEqual(SpriteSet.LowResMaterialName, material.name);

            set.highResDeviceMask = 1 << deviceClass;
            Assert.IsTrue(set.UsesHighResTexture());
            Material alternate = set.GetAlternateMaterial();
            Assert.AreNotEqual(material, alternate);
            Assert.AreEqual(SpriteSet.HighResMaterialName, alternate.name);
            Assert.AreEqual(SpriteSet.LowResMaterialName, material.name, "an existing material changes only on refresh");
            set.RefreshTextures();
            Assert.AreEqual(SpriteSet.HighResMaterialName, material.name);

            set.highResTexturePath = "SpriteTests/Nothing";
            set.RefreshTextures();
            Assert.AreEqual(SpriteSet.HighResMaterialName, material.name, "a texture that does not load still names the material");
            Assert.AreEqual(0, Sprites.Problems().Count);
            Sprites.Clear();
        }

        [Test]
        public void AHolderGivesItsRendererTheSetsMaterial()
        {
            Sprites.Clear();
            SpriteSet set = Sprites.Set(Sprites.Sprite("Ball", 10, 10));
            GameObject go = Sprites.Holding("Held", set);
            Renderer renderer = go.GetComponent<MeshRenderer>();
            Assert.AreEqual(set.GetMaterial(), renderer.sharedMaterial);

            renderer.sharedMaterial = null;
            SpriteSetHolder holder = go.GetComponent<SpriteSetHolder>();
            holder.spriteSet = set;
            holder.spriteSet = null;
            Assert.IsNull(renderer.sharedMaterial, "the same set or none changes nothing");
            Assert.AreSame(set, holder.spriteSet);
            holder.OnSpriteSetRebuilt(null, null);
            Assert.AreEqual(set.GetMaterial(), renderer.sharedMaterial);
            Sprites.Clear();
        }

        [Test]
        public void ACopiedRendererBuildsAMeshOfItsOwn()
        {
            Sprites.Clear();
            SpriteSet set = Sprites.Set(Sprites.Sprite("Panel", 300, 90));
            GameObject original = Sprites.Holding("Original", set);
            SlicedSprite sliced = original.AddComponent<SlicedSprite>();
            sliced.spriteName = "Panel";
            Mesh originalMesh = original.GetComponent<MeshFilter>().sharedMesh;
            Assert.IsNotNull(originalMesh);

            GameObject copy = (GameObject)Object.Instantiate(original);
            SlicedSprite copied = copy.GetComponent<SlicedSprite>();
            Assert.AreEqual(originalMesh, copy.GetComponent<MeshFilter>().sharedMesh, "the copy shows the original's mesh until it builds");
            copied.width = 200;
            Mesh copyMesh = copy.GetComponent<MeshFilter>().sharedMesh;
            Assert.AreNotEqual(originalMesh, copyMesh);
            Assert.AreEqual(130.0f, Sprites.Xs(originalMesh.vertices)[3], "the original keeps its shape");
            Assert.AreEqual(230.0f, Sprites.Xs(copyMesh.vertices)[3]);
            Assert.IsTrue(copied.ReleaseSharedMesh(), "no other object shows the copy's new mesh");
            Sprites.Clear();
        }
    }
}
