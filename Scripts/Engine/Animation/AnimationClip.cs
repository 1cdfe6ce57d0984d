namespace QuarnEngine
{
    // A clip asset: curves and events that an Animation plays.
    public sealed partial class AnimationClip : Object
    {
    }
}
