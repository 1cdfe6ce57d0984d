using System.Runtime.CompilerServices;
using QuarnEngine;

namespace ScriptingTests
{
    // The graphics benchmarks' loops (bench/GraphicsScriptingApi.cpp): calls
    // of the managed rendering API as scripts make them, beside internal
    // calls of the same signatures whose native bodies do nothing.
    public static class GraphicsBenchLoops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetColor(Material material, string name, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Material EmptyGetMaterial(Renderer renderer);

        public static void EmptySetColors(Material material, int count)
        {
            Color color = Color.red;
            for (int i = 0; i < count; i++)
                EmptySetColor(material, "_Color", ref color);
        }

        public static void SetColors(Material material, int count)
        {
            Color color = Color.red;
            for (int i = 0; i < count; i++)
                material.SetColor("_Color", color);
        }

        public static int EmptyGetMaterials(Renderer renderer, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)EmptyGetMaterial(renderer) == null)
                    found++;
            }
            return found;
        }

        public static int GetSharedMaterials(Renderer renderer, int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)renderer.sharedMaterial != null)
                    found++;
            }
            return found;
        }

        public static void SetVertices(Mesh mesh, Vector3[] vertices, int count)
        {
            for (int i = 0; i < count; i++)
                mesh.vertices = vertices;
        }
    }
}
