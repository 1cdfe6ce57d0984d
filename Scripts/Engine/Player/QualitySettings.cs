namespace QuarnEngine
{
    // The six quality levels, lowest first.
    public enum QualityLevel
    {
        Fastest = 0,
        Fast = 1,
        Simple = 2,
        Good = 3,
        Beautiful = 4,
        Fantastic = 5,
    }

    // The quality level the player runs at.
    public sealed partial class QualitySettings
    {
        QualitySettings()
        {
        }
    }
}
