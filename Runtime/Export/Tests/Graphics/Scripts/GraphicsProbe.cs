using System.Collections;
using QuarnEngine;

namespace ScriptingTests
{
    // What the graphics script tests have scripts do through the managed
    // rendering API, one static method each; the native tests check the
    // engine objects and the pixels that result.
    public static class GraphicsProbe
    {
        // A quad of four corner colours and texture coordinates across the
        // texture, drawn with a material of the named shader and texture, on
        // a new game object; its material.
        public static Material BuildQuad(string shaderName, Texture2D texture, Color tint)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] {
                new Vector3(-2, -1.5f, 0), new Vector3(2, -1.5f, 0), new Vector3(2, 1.5f, 0), new Vector3(-2, 1.5f, 0),
            };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            mesh.colors = new Color[] { Color.red, Color.green, new Color(0, 0, 1, 1), Color.white };
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            mesh.RecalculateBounds();

            Material material = new Material(Shader.Find(shaderName));
            material.color = tint;
            material.texture = texture;
            GameObject quad = new GameObject("Quad");
            quad.AddComponent<MeshFilter>().mesh = mesh;
            quad.AddComponent<MeshRenderer>().material = material;
            return quad.GetComponent<MeshRenderer>().sharedMaterial;
        }

        // A 2 x 2 texture without mip maps: a in the bottom left and top
        // right, b in the other two.
        public static Texture2D Checker(Color a, Color b)
        {
            Texture2D texture = new Texture2D(2, 2, TextureFormat.ARGB32, false);
            texture.SetPixels(new Color[] { a, b, b, a });
            texture.Apply();
            return texture;
        }

        public static void SetColor(Material material, Color color)
        {
            material.color = color;
        }

        public static void SetTexture(Material material, Texture2D texture)
        {
            material.texture = texture;
        }

        public static void Emit(ParticleEmitter emitter)
        {
            emitter.Emit();
        }

        public static Mesh SkinnedSharedMesh(SkinnedMeshRenderer renderer)
        {
            return renderer.sharedMesh;
        }

        public static void CaptureScreenshot(string fileName)
        {
            Application.CaptureScreenshot(fileName);
        }

        // A width x height texture of what the current render target shows
        // in source, read to its bottom left corner.
        public static Texture2D ReadScreen(Rect source, int width, int height)
        {
            Texture2D texture = new Texture2D(width, height, TextureFormat.ARGB32, false);
            texture.ReadPixels(source, 0, 0, false);
            return texture;
        }

        public static Color[] GetPixels(Texture2D texture)
        {
            return texture.GetPixels();
        }

        public static Color GetPixelBilinear(Texture2D texture)
        {
            return texture.GetPixelBilinear(0.5f, 0.5f);
        }

        public static void ReadPixels(Texture2D texture)
        {
            texture.ReadPixels(new Rect(0, 0, 1, 1), 0, 0, false);
        }

        public static void SetActiveRenderTexture(RenderTexture target)
        {
            RenderTexture.active = target;
        }

        public static RenderTexture GetActiveRenderTexture()
        {
            return RenderTexture.active;
        }

        public static void SetMeshArrays(Mesh mesh, bool uv, bool triangles)
        {
            if (uv)
                mesh.uv = null;
            if (triangles)
                mesh.triangles = new int[] { 0, 1, 2 };
        }

        public static Mesh NewMesh()
        {
            return new Mesh();
        }

        public static Material NewMaterial(Shader shader)
        {
            return new Material(shader);
        }

        public static Material CopyMaterial(Material source)
        {
            return new Material(source);
        }

        public static Vector3 WorldToScreenPoint(Camera camera, Vector3 point)
        {
            return camera.WorldToScreenPoint(point);
        }

        public static Vector3 ScreenToWorldPoint(Camera camera, Vector3 point)
        {
            return camera.ScreenToWorldPoint(point);
        }

        public static void SetProjectionMatrix(Camera camera, Matrix4x4 matrix)
        {
            camera.projectionMatrix = matrix;
        }

        // The light of the game object through the shortcut, as Light.
        public static Color LightColor(GameObject gameObject)
        {
            Light light = gameObject.light;
            return light.color;
        }

        public static void SetLightColor(GameObject gameObject, Color color)
        {
            gameObject.light.color = color;
        }

        public static Color DestroyedLightColor(Light light)
        {
            return light.color;
        }
    }

    // Asks for screenshots in the middle of a frame: in Update, after
    // changing the material's colour, and from a coroutine at the end of the
    // frame, after everything has been drawn. Each request is made once.
    public class CaptureDuringFrame : MonoBehaviour
    {
        public static Material material;
        public static Color color;
        public static string updateFile;
        public static string endOfFrameFile;

        public static void Ask(Material target, Color newColor, string inUpdate, string atEndOfFrame)
        {
            material = target;
            color = newColor;
            updateFile = inUpdate;
            endOfFrameFile = atEndOfFrame;
        }

        void Update()
        {
            if (updateFile != null)
            {
                material.color = color;
                Application.CaptureScreenshot(updateFile);
                updateFile = null;
            }
            if (endOfFrameFile != null)
                StartCoroutine(AtTheEndOfTheFrame(endOfFrameFile));
            endOfFrameFile = null;
        }

        IEnumerator AtTheEndOfTheFrame(string fileName)
        {
            yield return new WaitForEndOfFrame();
            Application.CaptureScreenshot(fileName);
        }
    }
}
