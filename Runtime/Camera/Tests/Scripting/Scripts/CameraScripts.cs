using QuarnEngine;

// Script behaviours of the camera tests: they write the rendering messages
// they receive through Trace.Write, and a camera's may change cameras from
// its "OnPreCull".
namespace ScriptingTests
{
    public class CameraMessages : MonoBehaviour
    {
        // What the next "OnPreCull" of any camera does: "" nothing, or
        // "disable <name>", "enable <name>", "destroy <name>" for the camera
        // of the game object of that name.
        public static string preCullAction = "";

        void OnPreCull()
        {
            Trace.Write(name + " OnPreCull");
            string action = preCullAction;
            preCullAction = "";
            if (action.Length == 0)
                return;
            string[] words = action.Split(' ');
            Component camera = GameObject.Find(words[1]).camera;
            if (words[0] == "disable")
                ((Behaviour)camera).enabled = false;
            else if (words[0] == "enable")
                ((Behaviour)camera).enabled = true;
            else if (words[0] == "destroy")
                Object.DestroyImmediate(camera, false);
        }

        void OnPreRender() { Trace.Write(name + " OnPreRender"); }
        void OnPostRender() { Trace.Write(name + " OnPostRender"); }
        void OnRenderObject() { Trace.Write(name + " OnRenderObject"); }
    }

    public class RendererMessages : MonoBehaviour
    {
        void OnWillRenderObject() { Trace.Write(name + " OnWillRenderObject"); }
        void OnBecameVisible() { Trace.Write(name + " OnBecameVisible"); }
        void OnBecameInvisible() { Trace.Write(name + " OnBecameInvisible"); }
        void OnRenderObject() { Trace.Write(name + " OnRenderObject"); }
    }

    // An image filter that reads the middle pixel of its source back into a
    // texture and writes its colour (0 to 255 a channel), then passes the
    // source on into its destination.
    public class SceneReadingFilter : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (source == null)
            {
                Trace.Write(name + " read nothing");
                return;
            }
            RenderTexture.active = source;
            Texture2D probe = new Texture2D(1, 1, TextureFormat.ARGB32, false);
            probe.ReadPixels(new Rect(source.width / 2, source.height / 2, 1, 1), 0, 0, false);
            Color c = probe.GetPixels()[0];
            Object.DestroyImmediate(probe, false);
            Trace.Write(name + " read " + (int)(c.r * 255f + 0.5f) + " " + (int)(c.g * 255f + 0.5f) + " " + (int)(c.b * 255f + 0.5f)
                        + " to " + (destination == null ? "window" : "texture"));
            RenderTexture.active = destination;
            Graphics.DrawTexture(new Rect(0, 0, source.width, source.height), source, 0, 0, 0, 0, new Color(1f, 1f, 1f, 1f), null);
        }
    }

    // An image filter that writes which textures it was handed.
    public class ImageFilterTrace : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Trace.Write(name + " OnRenderImage " + (source == null ? "none" : "texture") + " to " + (destination == null ? "window" : "texture"));
        }
    }
}
