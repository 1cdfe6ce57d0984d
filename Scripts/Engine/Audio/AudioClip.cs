namespace QuarnEngine
{
    // A sound asset; sources play it.
    public sealed partial class AudioClip : Object
    {
    }
}
