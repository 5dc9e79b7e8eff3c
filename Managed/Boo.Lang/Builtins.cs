namespace Boo.Lang
{
    // Stand-in for the script compiler's runtime library: the helpers compiled scripts call.
    public static class Builtins
    {
        public static string join(System.Collections.IEnumerable items, string separator)
        {
            System.Text.StringBuilder sb = new System.Text.StringBuilder();
            bool first = true;
            foreach (object item in items)
            {
                if (!first)
                    sb.Append(separator);
                sb.Append(item);
                first = false;
            }
            return sb.ToString();
        }
    }
}
