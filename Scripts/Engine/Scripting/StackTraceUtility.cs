using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace QuarnEngine
{
    // Turns managed stack traces and exceptions into the lines the engine
    // logs. The native exception logging calls SetProjectFolder,
    // ExtractStackTrace, ExtractStringFromExceptionInternal and
    // PostprocessStacktrace by name and reads a frame's file and line back from
    // its "(at file:line)" part.
    public static class StackTraceUtility
    {
        const string kLocationLeadIn = " (at ";
        const string kLocationClose = ")";
        const string kOuterExceptionPrefix = "Rethrow as ";
        static readonly string[] kSystemPrefixes = { "QuarnEngine.", "QuarnEditor.", "System.", "Mono.", "Microsoft.", "Newtonsoft." };
        static readonly string[] kWrapperMarkers = { "(wrapper managed-to-native)", "(wrapper delegate-invoke)", "(wrapper runtime-invoke)" };

        static string projectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder ?? "";
        }

        // The caller's stack, one formatted frame a line.
        public static string ExtractStackTrace()
        {
            return ExtractFormattedStackTrace(new StackTrace(1, true));
        }

        // The exception's message (naming the innermost exception) and its
        // stack text: the innermost frames first, each outer exception after a
        // line naming it, then the frames of the code that asked.
        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with something that is not an exception");

            string firstTrace = exception.StackTrace;
            StringBuilder builder = new StringBuilder(firstTrace == null ? 512 : firstTrace.Length * 2);
            message = "";
            string trace = "";
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                string currentTrace = current.StackTrace ?? "";
                trace = trace.Length == 0 ? currentTrace : currentTrace + "\n" + trace;
                string text = current.GetType().Name;
                string currentMessage = current.Message ?? "";
                if (currentMessage.Trim().Length != 0)
                    text += ": " + currentMessage;
                message = text;
                if (current.InnerException != null)
                    trace = kOuterExceptionPrefix + text + "\n" + trace;
            }
            builder.Append(trace);
            builder.Append("\n");
            builder.Append(ExtractFormattedStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        internal static string ExtractStringFromException(object exception)
        {
            string message, stackTrace;
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + "\n" + stackTrace;
        }

        // Cleans a trace for the log: drops runtime wrappers, offsets and,
        // with strip, the engine's own frames; rewrites "in file:line" into the
        // engine's "(at file:line)" form.
        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n')
                    continue;
                if (line.StartsWith("--- End of", StringComparison.Ordinal))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("at QuarnEngine.SetupCoroutine", StringComparison.Ordinal))
                    break;
                // A behaviour's GUI method is called from the engine's GUI pass,
                // as if directly: its frames end at the method.
                if (stripEngineInternalInformation && line.StartsWith("at QuarnEngine.GUIUtility.RunGUIPass", StringComparison.Ordinal))
                    break;
                if (stripEngineInternalInformation && i < lines.Length - 1 && IsSystemStacktraceType(line))
                {
                    if (IsSystemStacktraceType(lines[i + 1]))
                        continue;
                    int cut = line.IndexOf(kLocationLeadIn, StringComparison.Ordinal);
                    if (cut != -1)
                        line = line.Substring(0, cut);
                }
                if (ContainsAny(line, kWrapperMarkers))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("QuarnEngine.StackTraceUtility:", StringComparison.Ordinal) && line.EndsWith(")", StringComparison.Ordinal))
                    continue;
                if (line.StartsWith("at ", StringComparison.Ordinal))
                    line = line.Remove(0, 3);
                int offsetStart = line.IndexOf(" [0x", StringComparison.Ordinal);
                if (offsetStart != -1)
                {
                    int offsetEnd = line.IndexOf("]", offsetStart, StringComparison.Ordinal);
                    if (offsetEnd != -1)
                        line = line.Remove(offsetStart, offsetEnd - offsetStart + 1);
                }
                line = line.Replace("\t", " ").Replace("  ", " ");
                line = line.Replace("\\", "/");
                const string kFileMarker = " in ";
                int file = line.LastIndexOf(kFileMarker, StringComparison.Ordinal);
                if (file != -1)
                {
                    line = line.Remove(file, kFileMarker.Length);
                    line = line.Insert(file, kLocationLeadIn);
                    line += kLocationClose;
                }
                builder.Append(line);
                builder.Append("\n");
            }
            return builder.ToString();
        }

        internal static bool IsSystemStacktraceType(object name)
        {
            string line = (string)name;
            if (line.StartsWith("at ", StringComparison.Ordinal))
                line = line.Substring(3);
            foreach (string prefix in kSystemPrefixes)
            {
                if (line.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            }
            return false;
        }

        static bool ContainsAny(string line, string[] markers)
        {
            foreach (string marker in markers)
            {
                if (line.IndexOf(marker, StringComparison.Ordinal) != -1)
                    return true;
            }
            return false;
        }

        // One line per frame: "Namespace.Type:Method(ParameterTypes)" and, when
        // the frame has a file, " (at file:line)".
        internal static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;
                string nameSpace = type.Namespace;
                if (!string.IsNullOrEmpty(nameSpace))
                {
                    builder.Append(nameSpace);
                    builder.Append(".");
                }
                builder.Append(type.Name);
                builder.Append(":");
                builder.Append(method.Name);
                builder.Append("(");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        builder.Append(", ");
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(")");

                string fileName = frame.GetFileName();
                if (fileName != null && !(type.Name == "Debug" && type.Namespace == "QuarnEngine"))
                {
                    builder.Append(kLocationLeadIn);
                    if (projectFolder.Length != 0 && fileName.StartsWith(projectFolder, StringComparison.Ordinal))
                        fileName = fileName.Substring(projectFolder.Length);
                    builder.Append(fileName);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber().ToString());
                    builder.Append(kLocationClose);
                }
                builder.Append("\n");
            }
            return builder.ToString();
        }
    }
}
