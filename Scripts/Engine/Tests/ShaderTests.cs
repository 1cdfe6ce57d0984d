using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Shaders as scripts find them: by name, and by the old names of the
    // built-in shaders.
    public class ShaderTests
    {
        [Test]
        public void ShadersAreFoundByTheirNamesAndOldNames()
        {
            Shader diffuse = (Shader)EngineState.MakeShader("Shader \"Transparent/Diffuse\" { SubShader { Pass { } } }");
            Assert.IsNotNull(diffuse);
            Assert.AreEqual("Transparent/Diffuse", diffuse.name);
            Assert.IsTrue(Shader.Find("Transparent/Diffuse") == diffuse);
            Assert.IsTrue(Shader.Find("Alpha/Diffuse") == diffuse, "an old name");
            Assert.IsNull(Shader.Find("transparent/diffuse"), "names are compared exactly");
            Assert.IsNull(Shader.Find("Nowhere"));
            Assert.IsNull(Shader.Find(null));
            Object.DestroyImmediate(diffuse, true);
            Assert.IsNull(Shader.Find("Transparent/Diffuse"), "a destroyed shader is gone");
        }
    }
}
