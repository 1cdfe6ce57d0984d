namespace QuarnEngine
{
    // A two-dimensional texture, such as one a web request decoded.
    public sealed partial class Texture2D : Texture
    {
    }
}
