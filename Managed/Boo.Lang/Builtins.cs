using System;
using System.Collections;
using System.Globalization;
using System.Text;

namespace Boo.Lang
{
    // The parts of the script compiler's runtime library that compiled scripts and
    // QuarnScript.Lang call.
    public static class Builtins
    {
        // Number text is culture-free: the game reads joined text back as numbers.
        public static string join(IEnumerable items, string separator)
        {
            StringBuilder sb = new StringBuilder();
            bool first = true;
            foreach (object item in items)
            {
                if (!first)
                    sb.Append(separator);
                sb.Append(String.Format(CultureInfo.InvariantCulture, "{0}", item));
                first = false;
            }
            return sb.ToString();
        }
    }
}

namespace Boo.Lang.Runtime
{
    public static class RuntimeServices
    {
        static readonly ArrayList s_ExtensionTypes = new ArrayList();

        // Languages built on this library hand over the classes that hold their extension methods.
        public static void RegisterExtensions(Type type)
        {
            if (type == null)
                throw new ArgumentNullException("type");
            lock (s_ExtensionTypes)
            {
                if (!s_ExtensionTypes.Contains(type))
                    s_ExtensionTypes.Add(type);
            }
        }

        public static bool IsExtensionRegistered(Type type)
        {
            lock (s_ExtensionTypes)
                return s_ExtensionTypes.Contains(type);
        }

        // The sequence a loop walks for a value that is not a collection of its own.
        public static IEnumerable GetEnumerable(object value)
        {
            if (value == null)
                throw new ArgumentNullException("value", "Cannot iterate over null.");
            IEnumerable enumerable = value as IEnumerable;
            if (enumerable == null)
                throw new ArgumentException("Argument is not enumerable (does not implement System.Collections.IEnumerable).", "value");
            return enumerable;
        }
    }
}
