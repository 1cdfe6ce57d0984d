namespace QuarnEngine
{
    // Numbered as the device's orientations.
    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
    }

    // The screen's size in pixels and its orientation.
    public sealed partial class Screen
    {
        Screen()
        {
        }
    }
}
