using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

// What input buttons bind to by name; global, since target specs split at dots.
public class InputTarget : MonoBehaviour
{
    public static List<bool> ArmedValues = new List<bool>();
    public static bool armed;
    public static int rings;

    public int presses;
    public List<bool> litValues = new List<bool>();
    public bool lit;

    public static bool Armed
    {
        get { return armed; }
        set { ArmedValues.Add(value); armed = value; }
    }

    public static void Ring()
    {
        rings++;
    }

    public void Press()
    {
        presses++;
    }

    public List<bool> toldValues = new List<bool>();

    public void Tell(bool value)
    {
        toldValues.Add(value);
    }

    public bool Lit
    {
        get { return lit; }
        set { litValues.Add(value); lit = value; }
    }

    // Shapes a button cannot call.
    public int Count
    {
        get { return presses; }
        set { presses = value; }
    }

    public void Tally(int amount)
    {
        presses += amount;
    }

    public int Answer()
    {
        return 42;
    }

    public bool ReadOnly
    {
        get { return true; }
    }
}

namespace InputTests
{
    // A 320 x 480 portrait screen; fingers and the mouse are given in screen
    // pixels from the bottom left and reach the engine as the platform hands
    // them over.
    static class Scene
    {
        public const int Width = 320;
        public const int Height = 480;
        public const float FrameSeconds = 1.0f / 64.0f;

        const string kShader = "Shader \"Test/InputButtons\" { Properties { _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Pass { } } }";
        static Shader s_Shader;

        public static void Clear()
        {
            InputController.Instance.ClearHandlers();
            InputController.InputEnabled = true;
            KeyInput.KeysEnabled = true;
            EngineState.DestroyAllGameObjects();
            EngineState.ResetInput();
            EngineState.SetScreenSize(Width, Height);
            InputTarget.ArmedValues.Clear();
            InputTarget.armed = false;
            InputTarget.rings = 0;
            EngineState.TakeLog();
        }

        public static void Down(int finger, float x, float y)
        {
            EngineState.SetTouch(finger, 0, x, Height - y);
        }

        public static void Move(int finger, float x, float y)
        {
            EngineState.SetTouch(finger, 1, x, Height - y);
        }

        public static void Up(int finger, float x, float y)
        {
            EngineState.SetTouch(finger, 3, x, Height - y);
        }

        // Mouse button 0, as the platform reports it.
        public static void Mouse(bool down, float x, float y)
        {
            EngineState.SetMousePosition(x, y);
            EngineState.SetKey(323, down);
        }

        public static void Frame()
        {
            EngineState.InputFrame(FrameSeconds);
        }

        public static void Frame(float seconds)
        {
            EngineState.InputFrame(seconds);
        }

        public static void Frames(int count)
        {
            for (int i = 0; i < count; i++)
                Frame();
        }

        // The warnings, errors and exceptions logged since the last call.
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

        // The plain log lines since the last call.
        public static List<string> Logged()
        {
            List<string> lines = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (line.StartsWith("log "))
                    lines.Add(line.Substring(4));
            }
            return lines;
        }

        // An orthographic pixel camera: world (x, y) under it is screen pixel (x, y).
        public static Transform PixelCamera()
        {
            GameObject go = new GameObject("PixelCamera");
            go.AddComponent<Camera>().orthographic = true;
            go.AddComponent<SpriteCamera>();
            go.transform.position = new Vector3(0, 0, -10);
            return go.transform;
        }

        // A button of size 64 x 32 at position under parent, with an animator
        // whose clips are the button's on and off looks; it registers as it
        // is added and binds in the next frame.
        public static InputButton Button(Transform parent, string name, Vector3 position, ButtonMode mode, string targetSpec)
        {
            GameObject go = new GameObject(name);
            if (parent != null)
                go.transform.parent = parent;
            go.transform.position = position;
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>();
            go.AddComponent<SpriteSetHolder>().spriteSet = ButtonSet();
            SpriteAnimator animator = go.AddComponent<SpriteAnimator>();
            animator.clips.Add(Clip(InputButton.ButtonOffClip, "Off"));
            animator.clips.Add(Clip(InputButton.ButtonOnClip, "On"));
            animator.Rebuild();
            InputButton button = go.AddComponent<InputButton>();
            button.Mode = mode;
            button.Size = new Vector2(64, 32);
            button.TargetSpec = targetSpec;
            return button;
        }

        public static string Shown(InputButton button)
        {
            return button.GetComponent<SpriteAnimator>().CurrentClipName();
        }

        static SpriteAnimator.SpriteClip Clip(string name, string sprite)
        {
            SpriteAnimator.SpriteClip clip = new SpriteAnimator.SpriteClip();
            clip.name = name;
            SpriteAnimator.SpriteFrame frame = new SpriteAnimator.SpriteFrame();
            frame.spriteName = sprite;
            clip.frames.Add(frame);
            return clip;
        }

        static SpriteSet ButtonSet()
        {
            if (s_Shader == null)
                s_Shader = (Shader)EngineState.MakeShader(kShader);
            EngineState.AddScript(typeof(SpriteSet));
            SpriteSet set = new SpriteSet();
            set.shader = s_Shader;
            set.sprites.Add(Sprite("Off"));
            set.sprites.Add(Sprite("On"));
            EngineState.TakeLog();
            return set;
        }

        static SpriteSet.Sprite Sprite(string name)
        {
            SpriteSet.Sprite sprite = new SpriteSet.Sprite();
            sprite.name = name;
            sprite.size = new Vector2(64, 32);
            sprite.sourceSize = sprite.size;
            sprite.uvRect = new Rect(0, 0, 0.5f, 0.5f);
            return sprite;
        }
    }

    // A handler that records what it is offered: "name kind x,y #id".
    class Recorder
    {
        public static readonly List<string> Calls = new List<string>();

        public string name;
        public bool consumes;
        public System.Action during;

        public static Recorder Add(string name, float priority, bool consumes)
        {
            Recorder r = new Recorder();
            r.name = name;
            r.consumes = consumes;
            InputController.Instance.AddHandler(r.Handle, priority);
            return r;
        }

        public bool Handle(InputEvent kind, Vector2 position)
        {
            Calls.Add(name + " " + kind + " " + position.x + "," + position.y + " #" + InputController.Instance.CurrentEvent.TouchId);
            if (during != null)
                during();
            return consumes;
        }

        public static string[] Take()
        {
            string[] calls = Calls.ToArray();
            Calls.Clear();
            return calls;
        }
    }
}
