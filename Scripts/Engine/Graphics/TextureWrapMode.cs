namespace QuarnEngine
{
    // How a texture is read outside 0 to 1, numbered as the engine's.
    public enum TextureWrapMode
    {
        Repeat = 0,
        Clamp = 1,
    }
}
