namespace QuarnEngine
{
    // The base of every managed wrapper of a texture.
    public partial class Texture : Object
    {
    }
}
