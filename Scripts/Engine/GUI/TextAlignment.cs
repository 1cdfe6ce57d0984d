namespace QuarnEngine
{
    // How the lines of a text block align within its widest line.
    public enum TextAlignment
    {
        Left = 0,
        Center = 1,
        Right = 2,
    }
}
