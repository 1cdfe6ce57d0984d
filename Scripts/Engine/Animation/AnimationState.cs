namespace QuarnEngine
{
    // The playback state of one clip in an Animation. The object stands for
    // the engine's state while that lives; once the state is deleted (a
    // finished queued play), using it raises NullReferenceException.
    public sealed partial class AnimationState
    {
    }
}
