namespace QuarnEngine
{
    // Assets found by their resource path.
    public sealed partial class Resources
    {
        Resources()
        {
        }

        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }
    }
}
