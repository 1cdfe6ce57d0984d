using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    static class Scene
    {
        public static void Clear()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
        }

        // Log lines other than information.
        public static List<string> Problems()
        {
            List<string> problems = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (!line.StartsWith("log "))
                    problems.Add(line);
            }
            return problems;
        }

        public static List<string> Lines()
        {
            return new List<string>(EngineState.TakeLog());
        }
    }

    // A listener that writes "<tag> <event> <payload>" for every call into a
    // shared list and then runs its action, if any.
    class Listener
    {
        public readonly string tag;
        public readonly List<string> heard;
        public Action<string> action;

        public Listener(string tag, List<string> heard)
        {
            this.tag = tag;
            this.heard = heard;
        }

        public void Hear(string eventName, object data)
        {
            heard.Add(tag + " " + eventName + " " + (data == null ? "null" : data.ToString()));
            if (action != null)
                action(eventName);
        }

        public GameEventHandler Handler
        {
            get { return Hear; }
        }
    }

    // A listener that is an engine object, so that it can be destroyed.
    public class ListeningBehaviour : MonoBehaviour
    {
        public List<string> heard = new List<string>();

        public void Hear(string eventName, object data)
        {
            heard.Add(name + " " + eventName);
        }
    }

    // Sprites of a small set made in code.
    static class Sprites
    {
        const string kShader = "Shader \"Test/Play\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Pass { } } }";

        static Shader s_Shader;

        public static Shader TestShader()
        {
            if (s_Shader == null)
                s_Shader = (Shader)EngineState.MakeShader(kShader);
            return s_Shader;
        }

        // A sprite with its drawn quad at (offsetX, offsetY) in a frame of
        // width x height, and a texture rectangle of its own.
        public static SpriteSet.Sprite Sprite(string name, float width, float height, float offsetX = 0, float offsetY = 0,
                                              float quadWidth = -1, float quadHeight = -1)
        {
            SpriteSet.Sprite sprite = new SpriteSet.Sprite();
            sprite.name = name;
            sprite.sourceSize = new Vector2(width, height);
            sprite.size = new Vector2(quadWidth < 0 ? width : quadWidth, quadHeight < 0 ? height : quadHeight);
            sprite.offset = new Vector2(offsetX, offsetY);
            sprite.uvRect = new Rect(width / 64.0f, height / 128.0f, width / 256.0f, height / 256.0f);
            return sprite;
        }

        public static SpriteSet Set(params SpriteSet.Sprite[] sprites)
        {
            EngineState.AddScript(typeof(SpriteSet));
            SpriteSet set = new SpriteSet();
            set.shader = TestShader();
            set.sprites.AddRange(sprites);
            EngineState.TakeLog();
            return set;
        }
    }
}
