namespace QuarnEngine
{
    // Passed with the messages to scripts; a method that no script has is
    // skipped silently either way.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }
}
