using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

namespace GameTables
{
    // Two costs of the playfield set beside their plain equivalents: a struck group of ten sounding
    // parts reached through the hit-sound message beside the same ten one-shots played directly, and
    // a trail ribbon's mesh rebuild beside filling arrays of the same sizes into a new mesh.
    public static class SoundAndRibbonBenchmarks
    {
        const int Sounding = 10;
        const int RibbonPoints = 10;
        static GameObject group;
        static AudioSource[] sources;
        static AudioClip clip;
        static readonly float[] hit = { 0.5f, 1.1f };
        static TrailRibbon ribbon;
        static Vector3[] positions;
        static float[] widths;
        static int segments;

        public static void Prepare(AudioClip hitClip)
        {
            clip = hitClip;
            group = new GameObject("bench sounding group");
            Object.DontDestroyOnLoad(group);
            sources = new AudioSource[Sounding];
            for (int i = 0; i < Sounding; i++)
            {
                GameObject part = new GameObject("Sounding" + i);
                part.transform.parent = group.transform;
                sources[i] = part.AddComponent<AudioSource>();
                part.AddComponent<HitSoundReceiver>().hitClip = clip;
            }

            GameObject trail = new GameObject("bench ribbon");
            Object.DontDestroyOnLoad(trail);
            // Switched off: its own Start would replace the path with the default one.
            trail.active = false;
            ribbon = trail.AddComponent<TrailRibbon>();
            ribbon.points = new TrailPoint[RibbonPoints];
            positions = new Vector3[RibbonPoints];
            widths = new float[RibbonPoints];
            for (int i = 0; i < RibbonPoints; i++)
            {
                positions[i] = new Vector3(Mathf.Sin(i * 0.7f) * 3, 0.5f, i * 1.5f);
                widths[i] = 0.2f + 0.02f * i;
                ribbon.points[i] = new TrailPoint(positions[i], widths[i], Color.white);
            }
            segments = ribbon.segments;
            Frames.Step(1);
        }

        // One-shots that ended are not collected without a mixer pass: stop them so rounds stay alike.
        static void Silence()
        {
            for (int i = 0; i < Sounding; i++)
                sources[i].Stop();
        }

        public static void HitThroughMessage()
        {
            group.BroadcastMessage(ContentNames.Objects.PlayHitSound, hit);
            Silence();
        }

        public static void HitDirectly()
        {
            for (int i = 0; i < Sounding; i++)
            {
                sources[i].pitch = hit[1];
                sources[i].PlayOneShot(clip, hit[0]);
            }
            Silence();
        }

        public static void RibbonRebuild()
        {
            Object.DestroyImmediate(ribbon.BuildMesh());
        }

        // The same arrays and mesh calls with the ring laid flat: no rotation per point.
        public static void PlainMeshFill()
        {
            int n = RibbonPoints, s = segments;
            Vector3[] vertices = new Vector3[n * s];
            Vector2[] uv = new Vector2[vertices.Length];
            int[] triangles = new int[n * s * 6];
            for (int p = 0; p < n; p++)
                for (int k = 0; k < s; k++)
                {
                    int v = p * s + k;
                    vertices[v] = positions[p] + new Vector3(k, 0, 0) * widths[p];
                    uv[v] = new Vector2((float)k / s, (float)p / n);
                    if (p > 0)
                    {
                        int t = v * 6, k1 = (k + 1) % s;
                        triangles[t] = v - s;
                        triangles[t + 1] = (p - 1) * s + k1;
                        triangles[t + 2] = v;
                        triangles[t + 3] = v;
                        triangles[t + 4] = (p - 1) * s + k1;
                        triangles[t + 5] = p * s + k1;
                    }
                }
            Mesh mesh = new Mesh();
            mesh.vertices = vertices;
            mesh.triangles = triangles;
            mesh.RecalculateNormals();
            mesh.uv = uv;
            Object.DestroyImmediate(mesh);
        }
    }
}
