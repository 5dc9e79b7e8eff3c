using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace QuarnEngine
{
    // Turns exceptions and stack traces into the text the engine logs. The frame texts
    // below match the runtime's own trace format:
    //   "  at NS.Type.Method (System.Int32 a) [0x00012] in /path/File.cs:42 "
    // and the engine's location form "(at File.cs:42)", which the host parses.
    public class StackTraceUtility
    {
        static string projectFolder = "";

        const string kLineSeparator = "\n";
        const string kTypeMessageSeparator = ": ";
        const string kRethrowPrefix = "Rethrow as ";
        const string kNamespaceSeparator = ".";
        const string kTypeMethodSeparator = ":";
        const string kParamsOpen = " (";
        const string kParamSeparator = ", ";
        const string kParamsClose = ")";
        const string kLocationOpen = " (at ";

        static readonly string[] kSystemFramePrefixes =
        {
            "at System.", "at Mono.", "at (wrapper ", "System.", "Mono.", "(wrapper ",
        };

        // Frames of the exception-text machinery itself: processing stops there.
        const string kStopPrefix = "QuarnEngine.StackTraceUtility:ExtractStringFromException";
        // Separator lines the runtime puts between re-thrown parts of one trace.
        const string kSkipPrefix = "--- End of";
        // What is left of a system frame once its offset and location are cut.
        const string kSystemFrameCut = " [0x";
        static readonly string[] kDropMarkers =
        {
            "(wrapper managed-to-native)", "(wrapper runtime-invoke)", "(wrapper delegate-invoke)",
        };
        // Reflection plumbing of the host's fallback calls, dropped when stripping.
        const string kReflectionPrefix = "at System.Reflection.";
        const string kFramePrefix = "at ";
        const string kOffsetOpen = " [0x";
        const string kOffsetClose = "]";
        // Text of a frame whose file is unknown, removed wherever it appears.
        const string kUnknownLocation = " in <filename unknown>:0";
        const string kLocationMarker = " in ";
        const string kLocationClose = ")";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder != null ? folder : "";
        }

        public static string ExtractStackTrace()
        {
            StackTrace trace = new StackTrace(1, true);
            return ExtractFormattedStackTrace(trace);
        }

        public static bool IsSystemStackFrame(string frame)
        {
            foreach (string prefix in kSystemFramePrefixes)
                if (frame.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            return false;
        }

        public static string ExtractStringFromException(object exception)
        {
            string message, stackTrace;
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + kLineSeparator + stackTrace;
        }

        internal static void ExtractStringFromExceptionInternal(object exceptiono, out string message, out string stackTrace)
        {
            if (exceptiono == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptiono as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exceptoin that was not of type System.Exception");

            StringBuilder sb = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string traceString = "";
            while (exception != null)
            {
                string own = exception.StackTrace ?? "";
                if (traceString.Length == 0)
                    traceString = own;
                else
                    traceString = own + kLineSeparator + traceString;

                string errorMessage = exception.GetType().Name;
                string exceptionMessage = exception.Message ?? "";
                if (exceptionMessage.Trim().Length != 0)
                    errorMessage = errorMessage + kTypeMessageSeparator + exceptionMessage;
                message = errorMessage;
                if (exception.InnerException != null)
                    traceString = kRethrowPrefix + errorMessage + kLineSeparator + traceString;
                exception = exception.InnerException;
            }
            sb.Append(traceString + kLineSeparator);
            StackTrace trace = new StackTrace(1, true);
            sb.Append(ExtractFormattedStackTrace(trace));
            stackTrace = sb.ToString();
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;
            string[] split = oldString.Split('\n');
            StringBuilder sb = new StringBuilder(oldString.Length);
            for (int i = 0; i < split.Length; i++)
                split[i] = split[i].Trim();

            for (int i = 0; i < split.Length; i++)
            {
                string newLine = split[i];
                if (newLine.Length == 0 || newLine[0] == '\n')
                    continue;
                if (newLine.StartsWith(kSkipPrefix, StringComparison.Ordinal))
                    continue;
                if (stripEngineInternalInformation && newLine.StartsWith(kStopPrefix, StringComparison.Ordinal))
                    break;

                if (stripEngineInternalInformation && i < split.Length - 1 && IsSystemStackFrame(newLine))
                {
                    if (IsSystemStackFrame(split[i + 1]))
                        continue;
                    int cut = newLine.IndexOf(kSystemFrameCut, StringComparison.Ordinal);
                    if (cut != -1)
                        newLine = newLine.Substring(0, cut);
                }

                bool drop = false;
                foreach (string marker in kDropMarkers)
                    if (newLine.IndexOf(marker, StringComparison.Ordinal) != -1)
                        drop = true;
                if (drop)
                    continue;
                if (stripEngineInternalInformation && newLine.StartsWith(kReflectionPrefix, StringComparison.Ordinal)
                    && newLine.EndsWith(kOffsetClose, StringComparison.Ordinal))
                    continue;

                if (newLine.StartsWith(kFramePrefix, StringComparison.Ordinal))
                    newLine = newLine.Remove(0, kFramePrefix.Length);

                int open = newLine.IndexOf(kOffsetOpen, StringComparison.Ordinal);
                int close = -1;
                if (open != -1)
                    close = newLine.IndexOf(kOffsetClose, open, StringComparison.Ordinal);
                if (open != -1 && close > open)
                    newLine = newLine.Remove(open, close - open + 1);

                newLine = newLine.Replace(kUnknownLocation, "");
                if (projectFolder.Length != 0)
                    newLine = newLine.Replace(projectFolder, "");
                newLine = newLine.Replace('\\', '/');

                int loc = newLine.LastIndexOf(kLocationMarker, StringComparison.Ordinal);
                if (loc != -1)
                {
                    // A frame of an assembly without symbols names its module id, not a file:
                    // it has no location worth reporting.
                    string where = newLine.Substring(loc + kLocationMarker.Length);
                    if (where.StartsWith("<", StringComparison.Ordinal))
                        newLine = newLine.Substring(0, loc);
                    else
                        newLine = newLine.Substring(0, loc) + kLocationOpen + where + kLocationClose;
                }

                sb.Append(newLine);
                sb.Append(kLineSeparator);
            }
            return sb.ToString();
        }

        internal static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder sb = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase mb = frame.GetMethod();
                if (mb == null)
                    continue;
                Type classType = mb.DeclaringType;
                if (classType == null)
                    continue;

                string ns = classType.Namespace;
                if (ns != null && ns.Length != 0)
                {
                    sb.Append(ns);
                    sb.Append(kNamespaceSeparator);
                }
                sb.Append(classType.Name);
                sb.Append(kTypeMethodSeparator);
                sb.Append(mb.Name);
                sb.Append(kParamsOpen);
                ParameterInfo[] pi = mb.GetParameters();
                for (int j = 0; j < pi.Length; j++)
                {
                    if (j != 0)
                        sb.Append(kParamSeparator);
                    sb.Append(pi[j].ParameterType.Name);
                }
                sb.Append(kParamsClose);

                string filename = frame.GetFileName();
                // The log function's own frames would only point at the engine.
                bool excluded = classType.Name == "Debug" && classType.Namespace == "QuarnEngine";
                if (filename != null && !excluded)
                {
                    sb.Append(kLocationOpen);
                    if (projectFolder.Length != 0 && filename.StartsWith(projectFolder, StringComparison.Ordinal))
                        filename = filename.Substring(projectFolder.Length);
                    sb.Append(filename);
                    sb.Append(kTypeMethodSeparator);
                    sb.Append(frame.GetFileLineNumber().ToString(System.Globalization.CultureInfo.InvariantCulture));
                    sb.Append(kParamsClose);
                }
                sb.Append(kLineSeparator);
            }
            return sb.ToString();
        }
    }
}
