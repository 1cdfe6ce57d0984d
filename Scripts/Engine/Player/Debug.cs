namespace QuarnEngine
{
    // Messages for the log, with the script's stack trace.
    public sealed partial class Debug
    {
        Debug()
        {
        }

        public static void Log(object message)
        {
            Internal_Log(0, message != null ? message.ToString() : "Null", null);
        }

        // A null message raises NullReferenceException.
        public static void LogWarning(object message)
        {
            Internal_Log(1, message.ToString(), null);
        }

        // A null message raises NullReferenceException.
        public static void LogError(object message)
        {
            Internal_Log(2, message.ToString(), null);
        }
    }
}
