namespace QuarnEngine
{
    // A texture that cameras and scripts can draw into.
    public sealed partial class RenderTexture : Texture
    {
        public override int width
        {
            get { return Internal_GetWidth(this); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
        }
    }
}
