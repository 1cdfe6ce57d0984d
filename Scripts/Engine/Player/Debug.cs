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

        // A line of the game's own diagnostics, which no player needs (a
        // showcase's narration): logged as Log logs it when the player runs
        // verbose (QUARN_VERBOSE=1), dropped otherwise.
        public static void LogDiagnostic(object message)
        {
            Internal_Log(3, message != null ? message.ToString() : "Null", null);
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
