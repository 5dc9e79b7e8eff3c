using System;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;

namespace QuarnEngine
{
    public sealed class Debug
    {
        // level: 0 log, 1 warning, anything else error.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Log(int level, string msg, Object obj);

        public static void Log(object message)
        {
            Internal_Log(0, message != null ? message.ToString() : "Null", null);
        }

        public static void Log(object message, Object context)
        {
            Internal_Log(0, message != null ? message.ToString() : "Null", context);
        }

        public static void LogWarning(object message) { Internal_Log(1, TextOf(message), null); }
        public static void LogWarning(object message, Object context) { Internal_Log(1, TextOf(message), context); }
        public static void LogError(object message) { Internal_Log(2, TextOf(message), null); }
        public static void LogError(object message, Object context) { Internal_Log(2, TextOf(message), context); }

        // A null message prints as "Null" at every level, as Log does.
        static string TextOf(object message)
        {
            return message != null ? message.ToString() : "Null";
        }
    }

    // Raised by the engine into scripts when an operation cannot be carried out.
    [Serializable]
    public class QuarnException : SystemException
    {
        const int Result = unchecked((int)0x80004003);

        public QuarnException() : base("A Quarn Runtime error occurred!") { HResult = Result; }
        public QuarnException(string message) : base(message) { HResult = Result; }
        public QuarnException(string message, Exception innerException) : base(message, innerException) { HResult = Result; }
        protected QuarnException(SerializationInfo info, StreamingContext context) : base(info, context) {}
    }

    public enum LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 }

    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static LogCallback s_LogCallback;
        static bool s_Threaded;

        public static void RegisterLogCallback(LogCallback handler) { RegisterLogCallback(handler, false); }
        public static void RegisterLogCallbackThreaded(LogCallback handler) { RegisterLogCallback(handler, true); }

        static void RegisterLogCallback(LogCallback handler, bool threaded)
        {
            s_LogCallback = handler;
            s_Threaded = threaded;
            SetLogCallbackDefined(handler != null, threaded);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLogCallbackDefined(bool defined, bool threaded);

        // Called by the host for every log entry while a callback is registered.
        private static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
            LogCallback cb = s_LogCallback;
            if (cb != null)
                cb(logString, stackTrace, type);
        }
    }
}
