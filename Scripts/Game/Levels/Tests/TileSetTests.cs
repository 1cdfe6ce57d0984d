using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class TileSetTests
    {
        [Test]
        public void VariantsArePickedByTheTruncatingRemainder()
        {
            TileEntry a = Grids.Entry(TileKey.Fill, new Rect(0, 0, 0.1f, 0.1f));
            TileEntry b = Grids.Entry(TileKey.Top, new Rect(0.1f, 0, 0.1f, 0.1f));
            TileEntry c = Grids.Entry(TileKey.Fill, new Rect(0.2f, 0, 0.1f, 0.1f));
            TileEntry d = Grids.Entry(TileKey.Fill, new Rect(0.3f, 0, 0.1f, 0.1f));
            c.offset = new Vector2(0.5f, -1);
            TileSet set = Grids.Set(a, b, c, d);
            object[][] cases =
            {
                new object[] { "4 mod 3", TileKey.Fill, 4, c },
                new object[] { "0", TileKey.Fill, 0, a },
                new object[] { "2", TileKey.Fill, 2, d },
                new object[] { "one entry of the key", TileKey.Top, 1000, b },
                new object[] { "-1 picks the first", TileKey.Fill, -1, a },
                new object[] { "-3 has no remainder", TileKey.Fill, -3, a },
                new object[] { "largest cell value, a multiple of 3", TileKey.Fill, 2147483646, a },
                new object[] { "one below", TileKey.Fill, 2147483645, d },
            };
            foreach (object[] k in cases)
            {
                TileEntry expected = (TileEntry)k[3];
                TileKey key = (TileKey)k[1];
                int n = (int)k[2];
                string name = (string)k[0];
                Assert.AreSame(expected.region, set.GetVariant(key, n), name);
                Assert.AreEqual(expected.region.rect, set.GetUvRect(key, n), name);
                Assert.AreEqual(expected.offset, set.GetOffset(key, n), name);
            }
        }

        [Test]
        public void AKeyWithoutEntriesGivesTheDefaults()
        {
            TileSet set = Grids.Set(Grids.Entry(TileKey.Fill, new Rect(0, 0, 0.5f, 0.5f)));
            Assert.IsNull(set.GetVariant(TileKey.Left, 3));
            Assert.AreEqual(new Rect(0, 0, 1, 1), set.GetUvRect(TileKey.Left, 3));
            Assert.AreEqual(Vector2.zero, set.GetOffset(TileKey.Left, 3));
            Assert.AreEqual(Vector2.zero, set.GetVariantSizeRatio(TileKey.Left, 3));
            Assert.AreEqual(0, Grids.Problems().Count, "no message");

            TileEntry fresh = new TileEntry();
            Assert.AreEqual(TileKey.Top, fresh.key);
            Assert.AreEqual(new Rect(0, 0, 1, 1), fresh.region.rect);
            Assert.AreEqual(1, fresh.region.sourceWidth);
            TileSet empty = Grids.Set();
            Assert.AreEqual(-0.01, empty.edgeDepth, 1e-7);
            Assert.AreEqual(0, empty.entries.Count);
        }

        [Test]
        public void SizeRatioAndPixelRectangle()
        {
            TileEntry trimmed = Grids.Entry(TileKey.Fill, new Rect(0.25f, 0.5f, 0.25f, 0.125f), 256, 64);
            trimmed.region.sourceWidth = 320;
            trimmed.region.sourceHeight = 80;
            trimmed.region.offsetX = 32;
            trimmed.region.offsetY = 8;
            TileSet set = Grids.Set(trimmed);
            Assert.AreEqual(new Vector2(0.1f, 0.1f), set.GetVariantSizeRatio(TileKey.Fill, 7));

            set.atlas = new Texture2D(1024, 512);
            Assert.AreEqual(new Rect(256, 192, 256, 64), set.GetPixelRect(TileKey.Fill, 0));
            Object.DestroyImmediate(set.atlas);
            set.atlas = null;
            Assert.AreEqual(new Rect(0, 0, 0, 0), set.GetPixelRect(TileKey.Fill, 0));
            Assert.AreEqual(1, Grids.Problems().Count, "no atlas is reported");
        }
    }

    public class MeshChunkTests
    {
        [Test]
        public void AnEmptyChunkBuildsNothingAndDropsTheReusedMesh()
        {
            MeshChunk chunk = new MeshChunk();
            Assert.AreEqual(0, chunk.TriangleCount);
            Assert.IsNull(chunk.BuildMesh(null));
            Mesh old = new Mesh();
            Assert.IsNull(chunk.BuildMesh(old));
            Assert.IsTrue(old == null, "the reused mesh is destroyed");
        }

        [Test]
        public void ShapesAreStoredClockwiseWithTheirDepth()
        {
            MeshChunk chunk = new MeshChunk();
            chunk.depth = -1;
            chunk.AddQuad(new Vector3(0, 1, 0), new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0),
                          new Rect(0.25f, 0.5f, 0.25f, 0.5f));
            chunk.AddTriangle(new Vector3(0, 0, 2), new Vector3(1, 0, 2), new Vector3(1, 1, 2),
                              new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1));
            Assert.AreEqual(new[] { new Vector3(0, 1, -1), new Vector3(0, 0, -1), new Vector3(1, 0, -1), new Vector3(1, 1, -1),
                                    new Vector3(0, 0, 1), new Vector3(1, 0, 1), new Vector3(1, 1, 1) },
                            chunk.vertices.ToArray());
            Assert.AreEqual(new[] { new Vector2(0.25f, 1), new Vector2(0.25f, 0.5f), new Vector2(0.5f, 0.5f), new Vector2(0.5f, 1),
                                    new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1) },
                            chunk.uvs.ToArray());
            Assert.AreEqual(new[] { 2, 1, 0, 2, 0, 3, 6, 5, 4 }, chunk.triangles.ToArray());
            Assert.AreEqual(3, chunk.TriangleCount);

            Mesh mesh = chunk.BuildMesh(null);
            Assert.AreEqual(7, mesh.vertices.Length);
            Assert.AreEqual(chunk.triangles.ToArray(), mesh.triangles);
            Mesh again = chunk.BuildMesh(null);
            Assert.AreEqual(mesh.uv, again.uv, "building twice gives the same content");
        }

        [Test]
        public void ARebuildReplacesTheReusedMeshInPlace()
        {
            MeshChunk big = new MeshChunk();
            for (int i = 0; i < 3; i++)
                big.AddQuad(Vector3.zero, Vector3.up, Vector3.one, Vector3.right, new Rect(0, 0, 1, 1));
            Mesh mesh = big.BuildMesh(null);
            MeshChunk small = new MeshChunk();
            small.AddTriangle(Vector3.zero, Vector3.up, Vector3.one, Vector2.zero, Vector2.zero, Vector2.zero);
            Assert.AreSame(mesh, small.BuildMesh(mesh));
            Assert.AreEqual(3, mesh.vertices.Length);
            Assert.AreEqual(new[] { 2, 1, 0 }, mesh.triangles);
            Assert.AreEqual(3, mesh.uv.Length);
        }
    }
}
