namespace QuarnEngine
{
    // An asynchronous load of one asset from an asset bundle. The engine
    // looks the class up at start-up; this player starts no such load, so
    // scripts never receive one.
    public sealed class AssetBundleRequest : AsyncOperation
    {
        AssetBundleRequest()
        {
        }
    }
}
