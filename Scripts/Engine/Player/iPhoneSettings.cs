namespace QuarnEngine
{
    // The device generations the platform tells apart; Unknown for any other.
    public enum iPhoneGeneration
    {
        Unknown = 0,
        iPhone = 1,
        iPhone3G = 2,
        iPhone3GS = 3,
        iPodTouch1Gen = 4,
        iPodTouch2Gen = 5,
        iPodTouch3Gen = 6,
        iPad1Gen = 7,
        iPhone4 = 8,
        iPodTouch4Gen = 9,
    }

    // The device's identity.
    public sealed partial class iPhoneSettings
    {
        iPhoneSettings()
        {
        }
    }
}
