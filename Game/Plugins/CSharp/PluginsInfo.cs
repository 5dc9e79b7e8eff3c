namespace QuarnGame.Plugins
{
    // The plug-in bindings are added to this assembly as they are written.
    internal static class PluginsInfo
    {
        internal const string Name = "Assembly-CSharp-firstpass";
    }
}
