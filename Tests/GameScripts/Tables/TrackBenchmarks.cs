using QuarnEngine;
using QuarnGame;

namespace GameTables
{
    // The managed halves of the track benchmarks (Tests/Benchmarks/GamePlugins.cpp): the longest
    // orbit a table holds, from the bottom of one half round the top arc to the bottom of the other,
    // rebuilt as the editor does in every frame while its part is dragged; as a tube and as the rail
    // section (eight corners, a floor and two walls) swept with its supports.
    public static partial class PluginBenchmarks
    {
        static TrackMeshBuilder orbitTube;
        static TrackMeshBuilder orbitRail;

        static Mesh RailSection()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] {
                new Vector3(-0.82f, -0.32f, 0), new Vector3(0.82f, -0.32f, 0), new Vector3(0.82f, 0.6f, 0), new Vector3(0.7f, 0.6f, 0),
                new Vector3(0.7f, -0.2f, 0), new Vector3(-0.7f, -0.2f, 0), new Vector3(-0.7f, 0.6f, 0), new Vector3(-0.82f, 0.6f, 0) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0.9f, 1),
                                      new Vector2(0.9f, 0.1f), new Vector2(0.1f, 0.1f), new Vector2(0.1f, 1), new Vector2(0, 1) };
            mesh.triangles = new int[] { 0, 4, 1, 0, 5, 4, 1, 3, 2, 1, 4, 3, 0, 6, 5, 0, 7, 6 };
            return mesh;
        }

        static TrackMeshBuilder Orbit(int variant)
        {
            TrackMeshTable.ResetLevels();
            TrackMeshBuilder builder = TrackMeshTable.Track(new Vector3(-2, 0, -20), new Vector3(2, 0, -20),
                                                            TrackMeshTable.Fields(2, variant, 0));
            builder.profileMeshes = new Mesh[] { RailSection(), RailSection() };
            Object.DontDestroyOnLoad(builder.transform.root.gameObject);
            return builder;
        }

        static void PrepareTracks()
        {
            orbitTube = Orbit(0);
            orbitRail = Orbit(1);
            Frames.Step(TrackMeshTable.SettleFrames);
        }

        // One player frame in which the part is dragged: the builder rebuilds in its update and the
        // supports it replaced go at the frame's end. Returns the built mesh's vertex count.
        static int DraggedFrame(TrackMeshBuilder builder)
        {
            TablePart part = builder.endAnchor.parent.GetComponent<TablePart>();
            part.dragging = true;
            Frames.Step(1);
            part.dragging = false;
            return TrackMeshTable.BuiltMesh(builder).vertexCount;
        }

        // The same frame with no part dragged: what the frame costs around the rebuild.
        public static int IdleFrame()
        {
            Frames.Step(1);
            return 0;
        }

        public static int RebuildOrbitTube() { return DraggedFrame(orbitTube); }
        public static int RebuildOrbitRail() { return DraggedFrame(orbitRail); }

        // The sizes of the built arrays, for the native loop that fills arrays of the same sizes:
        // vertices, then indices.
        public static int OrbitTubeVertices() { return RebuildOrbitTube(); }
        public static int OrbitTubeIndices() { return TrackMeshTable.BuiltMesh(orbitTube).triangles.Length; }
        public static int OrbitRailVertices() { return RebuildOrbitRail(); }
        public static int OrbitRailIndices() { return TrackMeshTable.BuiltMesh(orbitRail).triangles.Length; }
    }
}
