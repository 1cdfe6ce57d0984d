using System;
using System.Globalization;
using System.Text;

namespace QuarnEngine
{
    // The platform a game runs on.
    public enum RuntimePlatform
    {
        IPhonePlayer = 8,
    }

    // Priorities of the loading thread.
    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    // What kind of message a log callback receives.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    // The running player: levels, quitting, paths, platform facts and the log.
    public sealed partial class Application
    {
        // Receives every logged message with its stack trace.
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static volatile LogCallback s_LogCallback;

        Application()
        {
        }

        // A replacing load: the level's objects are in place before the next
        // frame's scripts run.
        public static void LoadLevel(int index)
        {
            LoadLevelAsync(null, index, false, true);
        }

        public static void LoadLevel(string name)
        {
            LoadLevelAsync(name, -1, false, true);
        }

        // Null when the level is not in the build.
        public static AsyncOperation LoadLevelAsync(int index)
        {
            return LoadLevelAsync(null, index, false, false);
        }

        public static AsyncOperation LoadLevelAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, false, false);
        }

        // The level's objects join the loaded ones.
        public static void LoadLevelAdditive(int index)
        {
            LoadLevelAsync(null, index, true, true);
        }

        public static void LoadLevelAdditive(string levelName)
        {
            LoadLevelAsync(levelName, -1, true, true);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(int index)
        {
            return LoadLevelAsync(null, index, true, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(string levelName)
        {
            return LoadLevelAsync(levelName, -1, true, false);
        }

        public static float GetStreamProgressForLevel(string levelName)
        {
            return GetStreamProgressForLevelByName(levelName);
        }

        public static bool CanStreamedLevelBeLoaded(string levelName)
        {
            return CanStreamedLevelBeLoadedByName(levelName);
        }

        public static bool isPlayer
        {
            get { return !isEditor; }
        }

        public static string absoluteUrl
        {
            get { return absoluteURL; }
        }

        // Calls a function of the page that hosts the game: here the call is
        // only logged.
        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildInvocationForArguments(functionName, args));
        }

        public static void ExternalEval(string script)
        {
            if (!string.IsNullOrEmpty(script) && script[script.Length - 1] != ';')
                script += ';';
            Internal_ExternalCall(script);
        }

        // Messages logged on the main thread reach handler; null removes it.
        public static void RegisterLogCallback(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, false);
        }

        // Messages logged on any thread reach handler, on that thread.
        public static void RegisterLogCallbackThreaded(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, true);
        }

        // Called by the engine for every logged message.
        static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
            LogCallback callback = s_LogCallback;
            if (callback != null)
                callback(logString, stackTrace, type);
        }

        internal static string BuildInvocationForArguments(string functionName, object[] args)
        {
            StringBuilder builder = new StringBuilder();
            builder.Append(functionName);
            builder.Append('(');
            int count = args != null ? args.Length : 0;
            for (int i = 0; i < count; i++)
            {
                if (i != 0)
                    builder.Append(',');
                AppendScriptLiteral(builder, args[i]);
            }
            builder.Append(')');
            builder.Append(';');
            return builder.ToString();
        }

        // Numbers as invariant text, booleans as true or false, null as null,
        // anything else as a double-quoted string with quotes, backslashes
        // and line breaks escaped.
        static void AppendScriptLiteral(StringBuilder builder, object value)
        {
            if (value == null)
            {
                builder.Append("null");
                return;
            }
            if (value is bool)
            {
                builder.Append((bool)value ? "true" : "false");
                return;
            }
            if (value is int || value is long || value is short || value is byte || value is uint || value is ulong || value is ushort || value is sbyte || value is float || value is double || value is decimal)
            {
                builder.Append(((IFormattable)value).ToString(null, CultureInfo.InvariantCulture));
                return;
            }
            builder.Append('"');
            foreach (char c in value.ToString())
            {
                switch (c)
                {
                    case '"': builder.Append("\\\""); break;
                    case '\\': builder.Append("\\\\"); break;
                    case '\n': builder.Append("\\n"); break;
                    case '\r': builder.Append("\\r"); break;
                    default: builder.Append(c); break;
                }
            }
            builder.Append('"');
        }
    }
}
