using System.Text;

namespace GameTables
{
    // The failing rows of one table: each check that fails adds a line naming its row.
    public sealed class Rows
    {
        readonly StringBuilder failed = new StringBuilder();

        public void Fail(string row, string what) { failed.Append(row).Append(": ").Append(what).Append('\n'); }

        public void Equal<T>(string row, string what, T expected, T actual)
        {
            if (!Equals(expected, actual))
                Fail(row, what + " is " + Show(actual) + ", expected " + Show(expected));
        }

        public void True(string row, string what, bool condition)
        {
            if (!condition)
                Fail(row, what);
        }

        public override string ToString() { return failed.ToString(); }

        static string Show(object value) { return value == null ? "null" : "'" + value + "'"; }
    }
}
