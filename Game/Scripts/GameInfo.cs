namespace QuarnGame
{
    // The game's script classes are added to this assembly as they are written.
    internal static class GameInfo
    {
        internal const string Name = "Assembly-QuarnScript";
    }
}
