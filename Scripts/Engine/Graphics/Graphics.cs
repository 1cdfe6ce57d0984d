using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The record Graphics.DrawTexture hands to the engine.
    [StructLayout(LayoutKind.Sequential)]
    internal struct InternalDrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
    }

    // Immediate drawing into the current GUI pass.
    public sealed partial class Graphics
    {
        // Draws texture into screenRect (GUI pixels, y down) with borders that
        // keep their pixel size, tinted by color; a null material takes the
        // engine's GUI texture material.
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Color color,
                                       Material mat)
        {
            InternalDrawTextureArguments arguments = new InternalDrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = new Rect(0, 0, 1, 1);
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = ToColor32(color);
            arguments.mat = mat;
            DrawTexture(ref arguments);
        }

        public static void DrawTexture(Rect screenRect, Texture texture)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, GUI.color, null);
        }

        static Color32 ToColor32(Color c)
        {
            return new Color32(Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a));
        }

        static byte Channel(float v)
        {
            float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
            return (byte)(clamped * 255f);
        }
    }
}
