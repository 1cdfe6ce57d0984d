namespace QuarnEngine
{
    // Facts about the device.
    public sealed partial class SystemInfo
    {
        SystemInfo()
        {
        }
    }
}
