using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    // Sprite sets and scenes for one test.
    static class Sprites
    {
        const string kShader = "Shader \"Test/SpriteToolkit\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Pass { } } }";

        static Shader s_Shader;

        public static void Clear()
        {
            InputController.Instance.ClearHandlers();
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
        }

        // A sprite whose stored image is its whole frame unless trimmed.
        public static SpriteSet.Sprite Sprite(string name, float width, float height)
        {
            SpriteSet.Sprite sprite = new SpriteSet.Sprite();
            sprite.name = name;
            sprite.size = new Vector2(width, height);
            sprite.sourceSize = sprite.size;
            sprite.uvRect = new Rect(0.25f, 0.5f, width / 1024, height / 1024);
            return sprite;
        }

        // The set warns that it was made with new; the warning is dropped.
        public static SpriteSet Set(params SpriteSet.Sprite[] sprites)
        {
            if (s_Shader == null)
                s_Shader = (Shader)EngineState.MakeShader(kShader);
            EngineState.AddScript(typeof(SpriteSet));
            SpriteSet set = new SpriteSet();
            set.shader = s_Shader;
            set.sprites.AddRange(sprites);
            EngineState.TakeLog();
            return set;
        }

        // An object that renders its mesh, drawing from the set through a holder.
        public static GameObject Holding(string name, SpriteSet set)
        {
            GameObject go = new GameObject(name);
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>();
            go.AddComponent<SpriteSetHolder>().spriteSet = set;
            return go;
        }

        public static GameObject Rendering(string name)
        {
            GameObject go = new GameObject(name);
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>();
            return go;
        }

        public static List<string> Problems()
        {
            List<string> problems = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (line.StartsWith("warning ") || line.StartsWith("error ") || line.StartsWith("exception "))
                    problems.Add(line);
            }
            return problems;
        }

        public static float[] Xs(Vector3[] vertices)
        {
            float[] xs = new float[vertices.Length];
            for (int i = 0; i < vertices.Length; i++)
                xs[i] = vertices[i].x;
            return xs;
        }

        public static float[] Ys(Vector3[] vertices)
        {
            float[] ys = new float[vertices.Length];
            for (int i = 0; i < vertices.Length; i++)
                ys[i] = vertices[i].y;
            return ys;
        }
    }
}
