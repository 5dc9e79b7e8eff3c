namespace QuarnEngine
{
    // The terrain component's script class. The player ships no terrain system; the class exists so
    // that the built-in resource file's script entry for it resolves, as scenes saved with one need.
    public sealed class Terrain : MonoBehaviour
    {
    }
}
