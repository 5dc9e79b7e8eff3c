using System;
using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // Meshes the game builds while a table is edited: track ramps between two anchor poses (tube and
    // swept cross-section, per path kind), their levels, supports and caps, and the snapping parts'
    // fills with their hit sound.
    public static class TrackMeshTable
    {
        const string Sep = ContentNames.Files.PartVariantSeparator;

        // Run after each table, once its objects are gone: the builders' coroutine handles are
        // finalized now, so their engine records are freed before the process ends.
        public static string Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Frames.Step(1);
            return "";
        }

        // ---- Shared mesh checks -------------------------------------------------------------

        static void Bounds(Rows rows, string row, Vector3[] vertices, Vector3 min, Vector3 max)
        {
            if (vertices.Length == 0)
            {
                rows.Fail(row, "no vertices");
                return;
            }
            Vector3 lo = vertices[0], hi = vertices[0];
            foreach (Vector3 v in vertices)
            {
                lo = new Vector3(Mathf.Min(lo.x, v.x), Mathf.Min(lo.y, v.y), Mathf.Min(lo.z, v.z));
                hi = new Vector3(Mathf.Max(hi.x, v.x), Mathf.Max(hi.y, v.y), Mathf.Max(hi.z, v.z));
            }
            bool near = (lo - min).magnitude < 1e-4f && (hi - max).magnitude < 1e-4f;
            rows.True(row, "bounds " + Show(lo) + " .. " + Show(hi) + ", expected " + Show(min) + " .. " + Show(max), near);
        }

        static string Show(Vector3 v) { return "(" + v.x.ToString("R") + ", " + v.y.ToString("R") + ", " + v.z.ToString("R") + ")"; }

        // Vertices at one position become one, and triangles that then lose an area are dropped.
        static List<int[]> Welded(Vector3[] vertices, int[] triangles)
        {
            int[] canonical = new int[vertices.Length];
            for (int i = 0; i < vertices.Length; i++)
            {
                canonical[i] = i;
                for (int j = 0; j < i; j++)
                {
                    if ((vertices[i] - vertices[j]).sqrMagnitude < 1e-10f)
                    {
                        canonical[i] = canonical[j];
                        break;
                    }
                }
            }
            var result = new List<int[]>();
            for (int t = 0; t + 2 < triangles.Length; t += 3)
            {
                int a = canonical[triangles[t]], b = canonical[triangles[t + 1]], c = canonical[triangles[t + 2]];
                if (a != b && b != c && a != c)
                    result.Add(new int[] { a, b, c });
            }
            return result;
        }

        // Closed with one winding: every directed edge once, and its reverse once.
        static bool Closed(List<int[]> triangles)
        {
            var directed = new Dictionary<long, int>();
            foreach (int[] t in triangles)
            {
                for (int k = 0; k < 3; k++)
                {
                    long key = ((long)t[k] << 32) | (uint)t[(k + 1) % 3];
                    int seen;
                    directed.TryGetValue(key, out seen);
                    directed[key] = seen + 1;
                }
            }
            foreach (KeyValuePair<long, int> edge in directed)
            {
                int reverse;
                long key = ((edge.Key & 0xffffffffL) << 32) | (edge.Key >> 32);
                if (edge.Value != 1 || !directed.TryGetValue(key, out reverse) || reverse != 1)
                    return false;
            }
            return true;
        }

        static Vector3 Cross(Vector3 a, Vector3 b)
        {
            return new Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }

        static float SignedVolume(Vector3[] v, List<int[]> triangles)
        {
            float volume = 0;
            foreach (int[] t in triangles)
                volume += Vector3.Dot(v[t[0]], Cross(v[t[1]], v[t[2]])) / 6.0f;
            return volume;
        }

        // Sizes of the loops the one-sided edges form (a vertex on two such edges links them).
        static List<int> BoundaryLoops(Vector3[] vertices, int[] triangles)
        {
            EdgeRecord[] edges = MeshUtility.BuildEdgeList(vertices.Length, triangles);
            var neighbours = new Dictionary<int, List<int>>();
            int count = 0;
            foreach (EdgeRecord e in edges)
            {
                if (!e.IsBoundary)
                    continue;
                count++;
                for (int k = 0; k < 2; k++)
                {
                    List<int> list;
                    if (!neighbours.TryGetValue(e.vertices[k], out list))
                        neighbours[e.vertices[k]] = list = new List<int>();
                    list.Add(e.vertices[1 - k]);
                }
            }
            var loops = new List<int>();
            var seen = new Dictionary<int, bool>();
            foreach (int start in neighbours.Keys)
            {
                if (seen.ContainsKey(start))
                    continue;
                int size = 0;
                var stack = new Stack<int>();
                stack.Push(start);
                seen[start] = true;
                while (stack.Count > 0)
                {
                    int v = stack.Pop();
                    if (neighbours[v].Count != 2)
                        return new List<int> { -1 };
                    size++;
                    foreach (int n in neighbours[v])
                    {
                        if (seen.ContainsKey(n))
                            continue;
                        seen[n] = true;
                        stack.Push(n);
                    }
                }
                loops.Add(size);
            }
            return loops;
        }

        // ---- Track parts --------------------------------------------------------------------

        // A flat cross-section 1 wide and 0.3 high, two triangles.
        static Mesh Profile()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(-0.5f, 0, 0), new Vector3(0.5f, 0, 0), new Vector3(0.5f, 0.3f, 0), new Vector3(-0.5f, 0.3f, 0) };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            return mesh;
        }

        static GameObject Model(string name)
        {
            GameObject model = new GameObject(name);
            model.AddComponent<MeshFilter>();
            model.AddComponent<MeshRenderer>();
            return model;
        }

        static GameObject Child(string name, Transform parent, Vector3 position)
        {
            GameObject child = new GameObject(name);
            child.transform.parent = parent;
            child.transform.position = position;
            return child;
        }

        static GameObject MeshChild(Transform parent)
        {
            GameObject child = Child(ContentNames.Meshes.TrackMeshName, parent, parent.position);
            child.AddComponent<MeshFilter>().sharedMesh = new Mesh { name = ContentNames.Meshes.UnbuiltMeshAsset };
            child.AddComponent<MeshRenderer>();
            child.AddComponent<MeshCollider>();
            return child;
        }

        // A track part with its ends at `start` and `end`; `fields` are name fields 4 to 6, or null
        // for a freshly placed part. It is built from the next frame on.
        internal static TrackMeshBuilder Track(Vector3 start, Vector3 end, string fields, bool invert = false)
        {
            string name = "Track~4~0" + Sep + "0" + Sep + "0" + Sep + "0" + (fields == null ? "" : Sep + fields);
            GameObject part = new GameObject(name);
            part.AddComponent<TablePart>();
            GameObject startAnchor = Child("StartAnchor", part.transform, start);
            GameObject startGuide = Child("StartGuide", startAnchor.transform, start);
            MeshChild(startGuide.transform);
            GameObject endAnchor = Child("EndAnchor", part.transform, end);
            Model(ContentNames.Meshes.TrackCapName).transform.parent = endAnchor.transform;
            endAnchor.transform.Find(ContentNames.Meshes.TrackCapName).position = end;
            GameObject endGuide = Child("EndGuide", endAnchor.transform, end);
            MeshChild(endGuide.transform);

            TrackMeshBuilder builder = endGuide.AddComponent<TrackMeshBuilder>();
            builder.startGuide = startGuide.transform;
            GameObject support = new GameObject("SupportModel");
            support.tag = ContentNames.Meshes.TagSupport;
            builder.supportPrefab = support;
            builder.variantMeshesA = new Mesh[] { new Mesh(), new Mesh() };
            builder.variantMeshesB = new Mesh[] { new Mesh(), new Mesh() };
            builder.variantModelA = Model("ModelA");
            builder.variantModelB = Model("ModelB");
            builder.profileMeshes = new Mesh[] { Profile(), Profile() };
            builder.capPrefabs = new GameObject[] { Model("Cap0"), Model("Cap1") };
            builder.riserPrefabs = new GameObject[] { Model("Riser0"), Model("Riser1") };
            builder.materials = new Material[6];
            builder.trimModel = Model("Trim");
            builder.invertProfileFaces = invert;
            return builder;
        }

        internal static string Fields(int kind, int variant, int level) { return kind + Sep + variant + Sep + level; }

        internal static void ResetLevels()
        {
            GameState.isRunning = false;
            GameState.skinIndex = 0;
            GameState.trackCounter = 0;
            GameState.trackSlots = new bool[20];
        }

        internal static Mesh BuiltMesh(TrackMeshBuilder builder) { return builder.trackMesh.GetComponent<MeshFilter>().sharedMesh; }

        // With QUARN_OBJ_DUMP naming a folder, every golden track and fill is written there as an OBJ
        // file for people to look at.
        static void Dump(string row, Mesh mesh)
        {
            string folder = Environment.GetEnvironmentVariable("QUARN_OBJ_DUMP");
            if (!string.IsNullOrEmpty(folder))
                MeshObjWriter.Write(mesh, folder, row);
        }

        // Frames after start-up until the forced rebuilds have run and the name has been written.
        internal const int SettleFrames = 8;

        struct Golden
        {
            public string row;
            public Vector3 start, end;
            public int kind, frames;
            public bool folds;           // the path runs back over itself: no closed solid
            public Vector3 min, max;     // tube bounds; swept bounds in sweptMin .. sweptMax
            public Vector3 sweptMin, sweptMax;
        }

        // Anchor poses per path kind and the frame counts they give; the bounds are in the end
        // guide's space (the end guide looks back along the track). A straight run's bounds are the
        // tube (radius 0.7, lifted 0.5) or the section (1 x 0.3) over the guide distance; a curved
        // run's were taken from a build whose extents agree with its walk (an orbit's side runs lie
        // 8.9665 from x = 0, its arc reaches 12 + 8.9665). Equal x on a first build has no side
        // (no arc turning); its 45-degree pre-turn rounds to slightly more, giving two full turn
        // steps per end, as the frame count of a run says.
        static Golden[] Goldens()
        {
            return new Golden[] {
                new Golden { row = "straight 0.5", kind = 0, start = new Vector3(0, 0, 0), end = new Vector3(0, 0, 0.5f), frames = 2,
                             min = new Vector3(-0.7f, -0.2f, 0), max = new Vector3(0.7f, 1.2f, 0.5f),
                             sweptMin = new Vector3(-0.5f, 0, 0), sweptMax = new Vector3(0.5f, 0.3f, 0.5f) },
                new Golden { row = "straight 1", kind = 0, start = new Vector3(0, 0, 0), end = new Vector3(0, 0, 1), frames = 3,
                             min = new Vector3(-0.7f, -0.2f, 0), max = new Vector3(0.7f, 1.2f, 1),
                             sweptMin = new Vector3(-0.5f, 0, 0), sweptMax = new Vector3(0.5f, 0.3f, 1) },
                new Golden { row = "straight 10", kind = 0, start = new Vector3(2, 0, -5), end = new Vector3(2, 0, 5), frames = 12,
                             min = new Vector3(-0.7f, -0.2f, 0), max = new Vector3(0.7f, 1.2f, 10),
                             sweptMin = new Vector3(-0.5f, 0, 0), sweptMax = new Vector3(0.5f, 0.3f, 10) },
                new Golden { row = "turn-back 3.99", kind = 1, start = new Vector3(0, 0, 0), end = new Vector3(3.99f, 0, 0), frames = 5,
                             min = new Vector3(-0.7f, -0.2f, 0), max = new Vector3(0.7f, 1.2f, 3.99f),
                             sweptMin = new Vector3(-0.5f, 0, 0), sweptMax = new Vector3(0.5f, 0.3f, 3.99f) },
                new Golden { row = "turn-back 4", kind = 1, start = new Vector3(0, 0, 0), end = new Vector3(4, 0, 0), frames = 9,
                             min = new Vector3(-0.7f, -0.2f, 0), max = new Vector3(4.7f, 1.2f, 2.666526f),
                             sweptMin = new Vector3(-0.5f, 0, 0), sweptMax = new Vector3(4.5f, 0.3f, 2.466526f) },
                new Golden { row = "turn-back 8", kind = 1, start = new Vector3(0, 0, 0), end = new Vector3(8, 0, 0), frames = 19,
                             min = new Vector3(-8.7f, -0.2f, -2.666527f), max = new Vector3(0.7f, 1.2f, 6.666523f),
                             sweptMin = new Vector3(-8.5f, 0, -2.466527f), sweptMax = new Vector3(0.5f, 0.3f, 6.466524f) },
                new Golden { row = "orbit below 12", kind = 2, start = new Vector3(-3, 0, 0), end = new Vector3(3, 0, 0), frames = 58,
                             min = new Vector3(-21.66652f, -0.2f, -12.666526f), max = new Vector3(0.700002f, 1.2f, 6.666525f),
                             sweptMin = new Vector3(-21.466518f, 0, -12.466527f), sweptMax = new Vector3(0.500002f, 0.3f, 6.466525f) },
                new Golden { row = "orbit end above 12, same side", kind = 2, start = new Vector3(3, 0, 0), end = new Vector3(5, 0, 15), frames = 2 + 15,
                             min = new Vector3(-0.7f, -0.2f, 0), max = new Vector3(0.7f, 1.2f, 15.132747f),
                             sweptMin = new Vector3(-0.5f, 0, 0), sweptMax = new Vector3(0.5f, 0.3f, 15.132747f) },
                new Golden { row = "orbit equal x", kind = 2, start = new Vector3(-3, 0, 0), end = new Vector3(-3, 0, 6.5f), frames = 38, folds = true,
                             min = new Vector3(-0.7f, -0.2f, -6.5f), max = new Vector3(0.7f, 1.2f, 3.8019f),
                             sweptMin = new Vector3(-0.5f, 0, -6.5f), sweptMax = new Vector3(0.5f, 0.3f, 3.8019f) },
                new Golden { row = "orbit near the side line", kind = 2, start = new Vector3(-9, 0, 0), end = new Vector3(3, 0, 0), frames = 52,
                             min = new Vector3(-21.849741f, -0.2f, -12.849743f), max = new Vector3(0.7f, 1.2f, 6.849737f),
                             sweptMin = new Vector3(-21.64974f, 0, -12.649743f), sweptMax = new Vector3(0.5f, 0.3f, 6.649736f) },
            };
        }


        public static string TrackGoldens()
        {
            var rows = new Rows();
            foreach (Golden g in Goldens())
            {
                float plainVolume = 0;
                // Build 0 is the tube, 1 the swept section, 2 the swept section with inverted faces.
                for (int build = 0; build < 3; build++)
                {
                    int variant = Math.Min(build, 1);
                    ResetLevels();
                    TrackMeshBuilder builder = Track(g.start, g.end, Fields(g.kind, variant, 0), build == 2);
                    Frames.Step(SettleFrames);
                    string row = g.row + (build == 0 ? " tube" : build == 1 ? " swept" : " swept inverted");
                    Mesh mesh = BuiltMesh(builder);
                    Dump(row, mesh);
                    Vector3[] vertices = mesh.vertices;
                    int[] triangles = mesh.triangles;
                    if (variant == 0)
                    {
                        if (g.frames > 0)
                        {
                            rows.Equal(row, "vertices", 12 * g.frames, vertices.Length);
                            rows.Equal(row, "indices", 72 * g.frames, triangles.Length);
                        }
                        List<int> loops = BoundaryLoops(vertices, triangles);
                        rows.True(row, "two 12-edge boundary loops, got " + string.Join(",", loops.ConvertAll(x => x.ToString()).ToArray()),
                                  loops.Count == 2 && loops[0] == 12 && loops[1] == 12);
                        Bounds(rows, row, vertices, g.min, g.max);
                    }
                    else
                    {
                        if (g.frames > 0)
                        {
                            rows.Equal(row, "vertices", 8 * g.frames + 8, vertices.Length);
                            rows.Equal(row, "indices", 24 * (g.frames - 1) + 12, triangles.Length);
                        }
                        List<int[]> welded = Welded(vertices, triangles);
                        if (!g.folds)
                        {
                            rows.True(row, "closed once welded", Closed(welded));
                            float volume = SignedVolume(vertices, welded);
                            if (build == 1)
                                plainVolume = volume;
                            else
                                rows.True(row, "volume " + volume + " against " + plainVolume + ": sign flipped", volume * plainVolume < 0);
                        }
                        Bounds(rows, row, vertices, g.sweptMin, g.sweptMax);
                    }
                    Frames.TakeLog();
                    Object.Destroy(builder.transform.root.gameObject);
                    Frames.Step(1);
                }
            }
            return rows.ToString();
        }
    

        static void Discard(TrackMeshBuilder builder)
        {
            Object.Destroy(builder.transform.root.gameObject);
            Frames.Step(1);
        }

        static int Count(string log, string text)
        {
            int count = 0;
            for (int at = log.IndexOf(text, StringComparison.Ordinal); at >= 0; at = log.IndexOf(text, at + 1, StringComparison.Ordinal))
                count++;
            return count;
        }

        static List<GameObject> SupportsOf(int level)
        {
            var found = new List<GameObject>();
            foreach (GameObject support in GameObject.FindGameObjectsWithTag(ContentNames.Meshes.TagSupport))
            {
                if (support.name.EndsWith(Sep + level, StringComparison.Ordinal))
                    found.Add(support);
            }
            return found;
        }

        public static string TrackLevels()
        {
            var rows = new Rows();
            ResetLevels();
            TrackMeshBuilder high = Track(Vector3.zero, new Vector3(0, 0, 5), Fields(0, 0, 3));
            Frames.Step(1);
            TrackMeshBuilder low = Track(new Vector3(4, 0, 0), new Vector3(4, 0, 5), Fields(0, 0, 1));
            Frames.Step(1);
            rows.Equal("levels 3 then 1", "counter", 3, GameState.trackCounter);
            for (int i = 0; i < 20; i++)
                rows.Equal("levels 3 then 1", "flag " + i, i == 2, GameState.trackSlots[i]);
            rows.True("level 3", "end raised by 6", Mathf.Abs(high.transform.position.y - 6) < 1e-5f);
            rows.Equal("level 3", "risers", 3, high.risers.Length);
            rows.True("level 1", "end raised by 2", Mathf.Abs(low.transform.position.y - 2) < 1e-5f);
            Discard(high);
            rows.Equal("level 3 destroyed", "flag 2", false, GameState.trackSlots[2]);
            Discard(low);

            // A level beyond the flags (a name edited elsewhere) is built flat and registers nothing.
            foreach (int level in new int[] { 21, 40000, -1 })
            {
                string row = "level " + level;
                ResetLevels();
                Frames.TakeLog();
                TrackMeshBuilder odd = Track(Vector3.zero, new Vector3(0, 0, 5), Fields(0, 0, level));
                Frames.Step(SettleFrames);
                string log = Frames.TakeLog();
                rows.Equal(row, "level used", 0, odd.level);
                rows.Equal(row, "counter", 0, GameState.trackCounter);
                rows.True(row, "no flag", Array.IndexOf(GameState.trackSlots, true) < 0);
                rows.True(row, "no risers", odd.risers == null);
                rows.True(row, "not raised", Mathf.Abs(odd.transform.position.y) < 1e-5f);
                rows.Equal(row, "logged once", 1, Count(log, "outside 0..20"));
                rows.Equal(row, "still built", 12 * 7, BuiltMesh(odd).vertexCount);
                Discard(odd);
            }
            rows.Equal("no level", "release changes nothing", 0, Array.IndexOf(GameState.trackSlots, true) + 1);
            return rows.ToString();
        }

        public static string TrackNames()
        {
            var rows = new Rows();
            ResetLevels();
            GameState.trackCounter = 4;
            TrackMeshBuilder fresh = Track(Vector3.zero, new Vector3(0, 0, 3), null);
            Frames.Step(3);
            string placed = fresh.nameCarrier.name;
            rows.Equal("fresh part", "level from the counter", 4, fresh.level);
            rows.Equal("fresh part, not dragged", "not built", 0, BuiltMesh(fresh).vertexCount);
            rows.Equal("fresh part, not dragged", "name kept", placed, fresh.nameCarrier.name);
            TablePart part = fresh.transform.root.GetComponent<TablePart>();
            part.dragging = true;
            Frames.Step(1);
            // Level 4 raises the end by 8: the guides are sqrt(3^2 + 8^2) = 8.54 apart, 10 frames.
            rows.Equal("dragged", "built", 12 * 10, BuiltMesh(fresh).vertexCount);
            rows.Equal("while dragged", "name kept", placed, fresh.nameCarrier.name);
            part.dragging = false;
            Frames.Step(1);
            rows.Equal("after the drag", "fields 4 to 6 written", placed + Sep + Fields(0, 0, 4), fresh.nameCarrier.name);

            // A kind written into the name switches the builder and forces five rebuilds.
            fresh.nameCarrier.name = placed + Sep + Fields(1, 0, 4);
            Frames.Step(1);
            rows.Equal("kind changed", "kind", 1, fresh.kind);
            Frames.Step(SettleFrames);
            // The anchors are 3 apart (below 4): a turn-back there is straight.
            rows.Equal("kind changed", "straight fallback", 12 * 10, BuiltMesh(fresh).vertexCount);
            Discard(fresh);
            return rows.ToString();
        }

        public static string TrackSupports()
        {
            var rows = new Rows();
            ResetLevels();
            // Level 3 raises the end by 6: the run climbs sqrt(10^2 + 6^2) = 11.66, 11 unit steps.
            TrackMeshBuilder swept = Track(Vector3.zero, new Vector3(0, 0, 10), Fields(0, 1, 3));
            Frames.Step(2);
            List<GameObject> first = SupportsOf(3);
            rows.Equal("straight 10 up 6, variant 1", "supports at steps 1, 4, 7, 10", 4, first.Count);
            if (first.Count == 4)
            {
                float[] along = new float[4];
                for (int i = 0; i < 4; i++)
                    along[i] = first[i].transform.position.magnitude;
                Array.Sort(along);
                bool spaced = true;
                for (int i = 0; i < 4; i++)
                    spaced &= Mathf.Abs(along[i] - (2 + 3 * i)) < 1e-3f;
                rows.True("straight 10 up 6, variant 1", "2, 5, 8 and 11 units up the run", spaced);
                rows.True("straight 10 up 6, variant 1", "under the end anchor", first[0].transform.parent == swept.endAnchor);
            }
            Frames.Step(SettleFrames);
            List<GameObject> later = SupportsOf(3);
            rows.Equal("after more rebuilds", "supports", 4, later.Count);
            rows.True("after more rebuilds", "earlier ones gone", later.Count == 0 || !later.Contains(first[0]));

            // Within a drag each rebuild moves the supports it has to the new steps and makes or
            // removes only the difference: 4 at 10 units away, sqrt(4^2 + 6^2) = 7.2 (steps 1
            // and 4) at 4.
            TablePart dragged = swept.endAnchor.parent.GetComponent<TablePart>();
            dragged.dragging = true;
            Frames.Step(1);
            List<GameObject> grabbed = SupportsOf(3);
            swept.endAnchor.position = new Vector3(0, 0, 4);
            Frames.Step(1);
            List<GameObject> shorter = SupportsOf(3);
            rows.Equal("dragged to 4 away", "supports", 2, shorter.Count);
            rows.True("dragged to 4 away", "the earlier ones, moved", shorter.TrueForAll(grabbed.Contains));
            rows.True("dragged to 4 away", "held by the builder", shorter.TrueForAll(swept.supports.Contains) && swept.supports.Count == 2);
            swept.endAnchor.position = new Vector3(0, 0, 10);
            Frames.Step(1);
            List<GameObject> longer = SupportsOf(3);
            rows.Equal("dragged back to 10 away", "supports", 4, longer.Count);
            rows.True("dragged back to 10 away", "the two kept among them", shorter.TrueForAll(longer.Contains));
            dragged.dragging = false;
            Discard(swept);

            ResetLevels();
            TrackMeshBuilder tube = Track(Vector3.zero, new Vector3(0, 0, 10), Fields(0, 0, 2));
            Frames.Step(SettleFrames);
            rows.Equal("variant 0", "no supports", 0, SupportsOf(2).Count);
            Discard(tube);

            ResetLevels();
            TrackMeshBuilder orbit = Track(new Vector3(-3, 0, 0), new Vector3(3, 0, 0), Fields(2, 1, 5));
            Frames.Step(2);
            int atTail = 0;
            foreach (GameObject support in SupportsOf(5))
                atTail += support.transform.position.x > 3 && support.transform.position.z < 3 ? 1 : 0;
            rows.True("orbit, variant 1", "supports on the end side too", atTail > 0);
            Discard(orbit);
            return rows.ToString();
        }

        static List<float> Heights(TrackMeshBuilder builder)
        {
            var heights = new List<float>();
            foreach (GameObject riser in builder.risers)
                heights.Add(riser.transform.position.y);
            heights.Sort();
            return heights;
        }

        public static string TrackCaps()
        {
            var rows = new Rows();
            ResetLevels();
            TrackMeshBuilder builder = Track(Vector3.zero, new Vector3(0, 0, 6), Fields(0, 0, 2));
            Frames.Step(SettleFrames);
            float capY = builder.cap.transform.position.y;
            List<float> before = Heights(builder);
            rows.True("level 2", "cap raised by 4", Mathf.Abs(capY - 4) < 1e-5f);
            rows.True("level 2", "risers at 0 and 2", before.Count == 2 && Mathf.Abs(before[0]) < 1e-5f && Mathf.Abs(before[1] - 2) < 1e-5f);
            rows.True("variant 0", "cap from model 0", builder.cap.name.StartsWith("Cap0", StringComparison.Ordinal));

            string name = builder.nameCarrier.name;
            builder.nameCarrier.name = name.Substring(0, name.Length - 3) + Fields(0, 1, 2).Substring(2);
            Frames.Step(1);
            rows.True("variant 1", "cap from model 1", builder.cap.name.StartsWith("Cap1", StringComparison.Ordinal));
            rows.True("variant 1", "cap height kept", Mathf.Abs(builder.cap.transform.position.y - capY) < 1e-5f);
            List<float> after = Heights(builder);
            rows.True("variant 1", "riser heights kept", after.Count == 2 && Mathf.Abs(after[0] - before[0]) < 1e-5f && Mathf.Abs(after[1] - before[1]) < 1e-5f);
            rows.True("variant 1", "risers from model 1", builder.risers[0].name.StartsWith("Riser1", StringComparison.Ordinal));
            Frames.Step(SettleFrames);
            // Level 2 raises the end by 4: sqrt(6^2 + 4^2) = 7.2 apart, 9 frames.
            rows.Equal("variant 1", "swept mesh", 8 * 9 + 8, BuiltMesh(builder).vertexCount);
            Discard(builder);
            return rows.ToString();
        }

        public static string TrackMends()
        {
            var rows = new Rows();
            // A partner far off the table: nothing is built and the editor goes on.
            ResetLevels();
            Frames.TakeLog();
            TrackMeshBuilder far = Track(Vector3.zero, new Vector3(0, 0, 1e6f), Fields(0, 0, 0));
            Frames.Step(SettleFrames);
            string log = Frames.TakeLog();
            rows.Equal("partner 1e6 away", "nothing built", 0, BuiltMesh(far).vertexCount);
            rows.Equal("partner 1e6 away", "logged once", 1, Count(log, "longer than the table"));
            Discard(far);

            // Orbits whose side run (from far across) or midline (from far below) is too long.
            foreach (Vector3 start in new Vector3[] { new Vector3(-1e6f, 0, 0), new Vector3(-3, 0, -1e6f) })
            {
                ResetLevels();
                TrackMeshBuilder farOrbit = Track(start, new Vector3(3, 0, 0), Fields(2, 1, 0));
                Frames.Step(SettleFrames);
                rows.Equal("orbit from " + Show(start), "nothing built", 0, BuiltMesh(farOrbit).vertexCount);
                Discard(farOrbit);
            }

            // A skin index beyond the materials keeps the current material instead of throwing.
            ResetLevels();
            Frames.TakeLog();
            GameState.skinIndex = 9;
            TrackMeshBuilder skinned = Track(Vector3.zero, new Vector3(0, 0, 4), Fields(0, 0, 1));
            Frames.Step(SettleFrames);
            log = Frames.TakeLog();
            rows.Equal("skin 9 of 6", "logged once", 1, Count(log, "does not exist"));
            rows.Equal("skin 9 of 6", "still built", 12 * 6, BuiltMesh(skinned).vertexCount);
            rows.Equal("skin 9 of 6", "no exception", 0, Count(log, "Exception"));
            Discard(skinned);
            GameState.skinIndex = 0;

            // Play: the collider switch keeps the tube's inside for a built tube.
            ResetLevels();
            TrackMeshBuilder playing = Track(Vector3.zero, new Vector3(0, 0, 4), Fields(0, 0, 0));
            Frames.Step(SettleFrames);
            GameState.isRunning = true;
            string named = playing.nameCarrier.name;
            playing.nameCarrier.name = named.Replace(Sep + "0" + Sep + "0" + Sep + "0", Sep + "1" + Sep + "0" + Sep + "0");
            Frames.Step(2);
            rows.Equal("playing", "no name parsing", 0, playing.kind);
            rows.True("playing", "collider left editing", !playing.colliderEditMode);
            // The inside is made from the last rebuild when play starts: the tube's own triangles
            // turned round, on the same points.
            Mesh inside = playing.extruder.innerMesh;
            Mesh tube = BuiltMesh(playing);
            rows.Equal("playing", "inside mesh", ContentNames.Meshes.TubeInnerMeshName, inside == null ? "none" : inside.name);
            if (inside != null)
            {
                int[] outer = tube.triangles, inner = inside.triangles;
                int last = outer.Length - 3;
                rows.Equal("playing", "inside points", tube.vertexCount, inside.vertexCount);
                rows.Equal("playing", "last triangle turned round", outer[last + 1] + " " + outer[last] + " " + outer[last + 2],
                           inner[last] + " " + inner[last + 1] + " " + inner[last + 2]);
            }
            GameState.isRunning = false;
            Discard(playing);
            return rows.ToString();
        }

        // ---- Fills --------------------------------------------------------------------------

        // A snapping part named `name` whose fill object is turned by `yaw`, with ends and path
        // guides at the given world positions (the back-edge reference guide is the third end).
        static SweepMeshBuilder Fill(string name, float yaw, Vector3[] ends, Vector3[] path)
        {
            GameObject part = new GameObject(name);
            GameObject fill = new GameObject("Fill");
            fill.transform.parent = part.transform;
            fill.transform.rotation = Quaternion.Euler(0, yaw, 0);
            fill.AddComponent<MeshFilter>();
            fill.AddComponent<MeshRenderer>();
            fill.AddComponent<MeshCollider>();
            SweepMeshBuilder builder = fill.AddComponent<SweepMeshBuilder>();
            builder.height = 0.5f;
            builder.backOffset = 0.5f;
            builder.backMargin = 1;
            builder.skins = new Material[2];
            builder.hitSound = fill.AddComponent<HitSoundReceiver>();
            Transform[] endGuides = Guides(fill.transform, ends);
            Transform[] pathGuides = Guides(fill.transform, path);
            builder.cornerEnds = endGuides;
            builder.backEnds = endGuides;
            builder.cornerPath = pathGuides;
            builder.backPath = pathGuides;
            return builder;
        }

        static Transform[] Guides(Transform parent, Vector3[] positions)
        {
            Transform[] guides = new Transform[positions.Length];
            for (int i = 0; i < positions.Length; i++)
            {
                guides[i] = new GameObject("Guide" + i).transform;
                guides[i].parent = parent;
                guides[i].position = positions[i];
            }
            return guides;
        }

        static Mesh FillMesh(SweepMeshBuilder builder) { return builder.GetComponent<MeshFilter>().sharedMesh; }

        static bool HasPoint(SweepMeshBuilder builder, Vector3 world)
        {
            Mesh mesh = FillMesh(builder);
            if (mesh == null)
                return false;
            foreach (Vector3 v in mesh.vertices)
            {
                if ((builder.transform.TransformPoint(v) - world).magnitude < 1e-4f)
                    return true;
            }
            return false;
        }

        static Vector3 P(float x, float z) { return new Vector3(x, 0, z); }

        static Vector3[] Line(Vector3 from, Vector3 to, int count)
        {
            Vector3[] points = new Vector3[count];
            for (int i = 0; i < count; i++)
                points[i] = Vector3.Lerp(from, to, (i + 1) / (float)(count + 1));
            return points;
        }

        public static string Fills()
        {
            var rows = new Rows();
            GameState.skinIndex = 0;
            string name = "Wall~2~0";
            // Corner over L guides: L + 4 vertices and L + 3 triangles.
            foreach (int L in new int[] { 1, 4 })
            {
                string row = "corner, " + L + " guides";
                SweepMeshBuilder corner = Fill(name + Sep + "1", 0, new Vector3[] { P(0, 0), P(0, 4) }, Line(P(0, 0), P(-2, 4), L));
                Frames.Step(3);
                Mesh mesh = FillMesh(corner);
                Dump("fill " + row, mesh);
                rows.Equal(row, "vertices", L + 4, mesh.vertexCount);
                rows.Equal(row, "triangles", L + 3, mesh.triangles.Length / 3);
                rows.True(row, "corner midway along the ends, raised", HasPoint(corner, P(0, 2)) && HasPoint(corner, new Vector3(0, 0.5f, 2)));
                Object.Destroy(corner.transform.parent.gameObject);
            }

            // Straight-backed over aligned ends: L + 8 vertices and L + 9 triangles, the back edge
            // shifted half way toward the reference guide.
            foreach (int L in new int[] { 1, 4 })
            {
                string row = "straight-backed, " + L + " guides";
                SweepMeshBuilder backed = Fill(name + Sep + "2", 30, new Vector3[] { P(0, 0), P(0, 4), P(-4, 2) }, Line(P(0, 0), P(0, 4), L));
                Frames.Step(3);
                Mesh mesh = FillMesh(backed);
                Dump("fill " + row, mesh);
                rows.Equal(row, "vertices", L + 8, mesh.vertexCount);
                rows.Equal(row, "triangles", L + 9, mesh.triangles.Length / 3);
                rows.True(row, "back edge at x = -2", HasPoint(backed, P(-2, 0)) && HasPoint(backed, P(-2, 4)) && HasPoint(backed, P(-2, 2)));
                Object.Destroy(backed.transform.parent.gameObject);
            }

            // Ends 0.1 apart in x are not aligned: the diagonal rules apply (here the reversed corner).
            SweepMeshBuilder near = Fill(name + Sep + "2", 0, new Vector3[] { P(0.1f, 0), P(0, 4), P(-4, 2) },
                                         new Vector3[] { P(0, 1), P(0.5f, 2), P(0.5f, 3), P(0, 3.5f) });
            Frames.Step(3);
            rows.Equal("ends 0.1 apart", "reversed corner vertices", 8, FillMesh(near).vertexCount);
            Object.Destroy(near.transform.parent.gameObject);

            // Names: no suffix gets "0" and no fill; suffix 2 cycles to 0 and an empty mesh.
            SweepMeshBuilder bare = Fill(name, 0, new Vector3[] { P(0, 0), P(0, 4) }, Line(P(0, 0), P(-2, 4), 2));
            Frames.Step(3);
            rows.Equal("no suffix", "named", name + Sep + "0", bare.transform.parent.name);
            rows.Equal("no suffix", "no fill", 0, FillMesh(bare) == null ? 0 : FillMesh(bare).vertexCount);
            Object.Destroy(bare.transform.parent.gameObject);
            SweepMeshBuilder cycled = Fill(name + Sep + "2", 0, new Vector3[] { P(0, 0), P(0, 4), P(-4, 2) }, Line(P(0, 0), P(0, 4), 3));
            Frames.Step(3);
            cycled.CycleVariant();
            Frames.Step(2);
            rows.Equal("cycled from 2", "variant", 0, cycled.variant);
            rows.Equal("cycled from 2", "named", name + Sep + "0", cycled.transform.parent.name);
            rows.Equal("cycled from 2", "empty", 0, FillMesh(cycled).vertexCount);

            // A skin without a material keeps the current one (logged once) rather than throwing.
            Frames.TakeLog();
            GameState.skinIndex = 5;
            Frames.Step(3);
            string log = Frames.TakeLog();
            rows.Equal("skin 5 of 2", "logged once", 1, Count(log, "does not exist"));
            rows.Equal("skin 5 of 2", "no exception", 0, Count(log, "Exception"));
            GameState.skinIndex = 0;
            Object.Destroy(cycled.transform.parent.gameObject);
            Frames.Step(1);
            return rows.ToString();
        }

        struct CornerCase
        {
            public int expected;
            public Vector3 p0, p1, q, qe;
            public Vector3 backA, backB;   // world positions of the back edge's ends (m = 1)
        }

        public static string FillCases()
        {
            var rows = new Rows();
            CornerCase[] cases = {
                new CornerCase { expected = 1, p0 = P(0, 0), p1 = P(4, 4), q = P(-1, 2), qe = P(2, 2), backA = P(-1, 0), backB = P(-1, 4) },
                new CornerCase { expected = 2, p0 = P(0, 0), p1 = P(4, 4), q = P(1, 2), qe = P(2, 5), backA = P(0, 5), backB = P(4, 5) },
                new CornerCase { expected = 3, p0 = P(4, 0), p1 = P(0, 4), q = P(2, 2), qe = P(-1, 2), backA = P(-1, 0), backB = P(-1, 4) },
                new CornerCase { expected = 4, p0 = P(4, 0), p1 = P(0, 4), q = P(2, -1), qe = P(1, 2), backA = P(4, -1), backB = P(0, -1) },
                new CornerCase { expected = 5, p0 = P(0, 4), p1 = P(4, 0), q = P(2, 2), qe = P(5, 2), backA = P(5, 4), backB = P(5, 0) },
                new CornerCase { expected = 6, p0 = P(0, 4), p1 = P(4, 0), q = P(2, 5), qe = P(1, 1), backA = P(0, 5), backB = P(4, 5) },
                new CornerCase { expected = 7, p0 = P(4, 4), p1 = P(0, 0), q = P(5, 2), qe = P(2, 2), backA = P(5, 4), backB = P(5, 0) },
                new CornerCase { expected = 8, p0 = P(4, 4), p1 = P(0, 0), q = P(1, 1), qe = P(2, -1), backA = P(4, -1), backB = P(0, -1) },
                new CornerCase { expected = 0, p0 = P(0, 0), p1 = P(4, 4), q = P(1, 2), qe = P(2, 3), backA = P(0, 4), backB = P(0, 4) },
            };
            foreach (CornerCase c in cases)
            {
                string row = "case " + c.expected;
                // Four path guides: the classification reads the third and the third-last.
                Vector3[] path = { Vector3.Lerp(c.p0, c.p1, 0.2f), c.qe, c.q, Vector3.Lerp(c.p0, c.p1, 0.8f) };
                SweepMeshBuilder fill = Fill("Wall~2~0" + Sep + "2", 90, new Vector3[] { c.p0, c.p1, P(9, 9) }, path);
                Frames.Step(3);
                rows.Equal(row, "case", c.expected, fill.cornerCase);
                Mesh mesh = FillMesh(fill);
                Dump("fill " + row, mesh);
                if (c.expected == 0)
                {
                    rows.Equal(row, "reversed corner vertices", 8, mesh.vertexCount);
                    rows.Equal(row, "triangles", 7, mesh.triangles.Length / 3);
                    rows.True(row, "corner opposite the plain corner fill's", HasPoint(fill, c.backA));
                }
                else
                {
                    rows.Equal(row, "vertices", 12, mesh.vertexCount);
                    rows.Equal(row, "triangles", 13, mesh.triangles.Length / 3);
                    rows.True(row, "back edge from " + Show(c.backA) + " to " + Show(c.backB),
                              HasPoint(fill, c.backA) && HasPoint(fill, c.backB) && HasPoint(fill, c.backB + new Vector3(0, 0.5f, 0)));
                }
                Object.Destroy(fill.transform.parent.gameObject);
                Frames.Step(1);
            }
            return rows.ToString();
        }

        static Collision Hit(string name, Vector3 relativeVelocity, Vector3 normal, int contacts)
        {
            GameObject other = new GameObject(name);
            Collision collision = new Collision();
            var flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            typeof(Collision).GetField("m_RelativeVelocity", flags).SetValue(collision, relativeVelocity);
            typeof(Collision).GetField("m_Collider", flags).SetValue(collision, other.AddComponent<SphereCollider>());
            object contact = new ContactPoint();
            typeof(ContactPoint).GetField("m_Normal", flags).SetValue(contact, normal);
            ContactPoint[] points = new ContactPoint[contacts];
            for (int i = 0; i < contacts; i++)
                points[i] = (ContactPoint)contact;
            typeof(Collision).GetField("m_Contacts", flags).SetValue(collision, points);
            return collision;
        }

        static void Send(SweepMeshBuilder fill, Collision collision)
        {
            typeof(SweepMeshBuilder).GetMethod("OnCollisionEnter", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .Invoke(fill, new object[] { collision });
        }

        public static string FillHits()
        {
            var rows = new Rows();
            GameState.effectsVolume = 0.8f;
            SweepMeshBuilder fill = Fill("Wall~2~0" + Sep + "1", 0, new Vector3[] { P(0, 0), P(0, 4) }, Line(P(0, 0), P(-2, 4), 2));
            Frames.Step(3);
            Send(fill, Hit(ContentNames.Objects.BallName, new Vector3(0, 0, 4), new Vector3(0, 0, 2), 1));
            rows.True("impact exactly 4", "measured", Mathf.Abs(fill.LastImpact - 4) < 1e-6f);
            rows.Equal("impact exactly 4", "silent", 0.0f, fill.LastHitVolume);
            Send(fill, Hit("Pebble", new Vector3(0, 0, 10), new Vector3(0, 0, 1), 1));
            rows.Equal("not the ball", "ignored", 0.0f, fill.LastHitVolume);
            Send(fill, Hit(ContentNames.Objects.BallName, new Vector3(0, 0, 10), new Vector3(0, 0, 1), 0));
            rows.Equal("no contacts", "ignored", 0.0f, fill.LastHitVolume);
            Send(fill, Hit("My" + ContentNames.Objects.BallName + "2", new Vector3(0, 0, 6), new Vector3(0, 0, 3), 2));
            rows.True("impact 6", "volume 0.8 x 2 x 0.5", Mathf.Abs(fill.LastHitVolume - 0.8f) < 1e-5f);
            Object.Destroy(fill.transform.parent.gameObject);

            SweepMeshBuilder none = Fill("Wall~2~0" + Sep + "0", 0, new Vector3[] { P(0, 0), P(0, 4) }, Line(P(0, 0), P(-2, 4), 2));
            Frames.Step(3);
            Send(none, Hit(ContentNames.Objects.BallName, new Vector3(0, 0, 10), new Vector3(0, 0, 1), 1));
            rows.Equal("variant 0", "silent", 0.0f, none.LastImpact);
            GameState.effectsVolume = 1.0f;
            return rows.ToString();
        }
    }
}
