namespace QuarnGame.ScriptPlugins
{
    internal static class ScriptPluginsInfo
    {
        internal const string Name = "Assembly-QuarnScript-firstpass";
    }
}
