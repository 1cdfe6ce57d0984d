using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Materials that scripts make and change.
    public class MaterialTests
    {
        const string kOpaque = "Shader \"Test/MaterialOpaque\" { Properties { _Color (\"Colour\", Color) = (0.5, 0.25, 1, 1) _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { Pass { } } }";
        const string kTransparent = "Shader \"Test/MaterialTransparent\" { Properties { _Color (\"Colour\", Color) = (1, 1, 1, 0.5) } SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { } } }";

        static Shader Make(string source)
        {
            return (Shader)EngineState.MakeShader(source);
        }

        [Test]
        public void MaterialsAreMadeFromAShaderOrCopiedFromAnotherMaterial()
        {
            Shader opaque = Make(kOpaque);
            Material made = new Material(opaque);
            Assert.AreEqual("Test/MaterialOpaque", made.name, "named after its shader");
            Assert.AreEqual(new Color(0.5f, 0.25f, 1, 1), made.color, "the shader's default");

            made.name = "Tinted";
            made.color = Color.green;
            Material copy = new Material(made);
            Assert.AreEqual("Tinted", copy.name, "a copy keeps its source's name");
            Assert.AreEqual(Color.green, copy.color);
            copy.color = Color.red;
            Assert.AreEqual(Color.green, made.color, "the copy is a material of its own");
            Assert.AreNotEqual(made.GetInstanceID(), copy.GetInstanceID());
            Object.DestroyImmediate(made);
            Object.DestroyImmediate(copy);
        }

        [Test]
        public void ColoursByPropertyName()
        {
            Material material = new Material(Make(kOpaque));
            string longName = new string('x', 300);
            // Names the material does not have read as zeros.
            foreach (string name in new string[] { "_Missing", "", longName, "_Cölor", null })
                Assert.AreEqual(new Color(0, 0, 0, 0), material.GetColor(name), name == longName ? "a long name" : name);
            // What is set reads back, by any name: short, long or not ASCII.
            Color colour = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            foreach (string name in new string[] { "_Color", longName, "_Cölor" })
            {
                material.SetColor(name, colour);
                Assert.AreEqual(colour, material.GetColor(name), name == longName ? "a long name" : name);
            }
            Assert.AreEqual(new Color(0.1f, 0.2f, 0.3f, 0.4f), material.color, "color is _Color");
            Object.DestroyImmediate(material);
        }

        [Test]
        public void AQueueSetByAScriptStaysTheMaterials()
        {
            // (shader, queue set or -1 for none, the shader changed to, queue read)
            object[][] cases = {
                new object[] { kOpaque, -1, null, 2000 },
                new object[] { kTransparent, -1, null, 3000 },
                new object[] { kOpaque, -1, kTransparent, 3000 },
                new object[] { kOpaque, 3000, null, 3000 },
                new object[] { kTransparent, 2000, null, 2000 },
                new object[] { kOpaque, 3000, kOpaque, 3000 },
                new object[] { kTransparent, 1000, kOpaque, 1000 },
            };
            for (int i = 0; i < cases.Length; i++)
            {
                object[] c = cases[i];
                Material material = new Material(Make((string)c[0]));
                if ((int)c[1] >= 0)
                    material.renderQueue = (int)c[1];
                if (c[2] != null)
                    material.shader = Make((string)c[2]);
                Assert.AreEqual(c[3], material.renderQueue, "case " + i);
                Object.DestroyImmediate(material);
            }
        }

        [Test]
        public void TexturesAndShadersGivenAsOptionalObjects()
        {
            EngineState.TakeLog();
            Material material = new Material(Make(kOpaque));
            Texture2D texture = new Texture2D(2, 2);
            material.texture = texture;
            material.SetTexture("_MainTex", null);
            material.SetTexture("_MainTex", texture);
            Object.DestroyImmediate(texture);
            // A destroyed texture arrives as none.
            material.SetTexture("_MainTex", texture);

            material.color = new Color(0, 0, 1, 1);
            material.shader = null;
            Assert.AreEqual(new Color(0, 0, 1, 1), material.color, "without a shader the values stay");
            Assert.AreEqual(new string[0], EngineState.TakeLog());
            Object.DestroyImmediate(material);
        }
    }
}
