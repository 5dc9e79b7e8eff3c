using System;
using System.Collections.Generic;
using System.IO;
using QuarnEngine;
using QuarnGame;

namespace GameTables
{
    // The geometry plug-ins: gradient noise and its octave sums, boundary edges and the outline
    // sweep, the tube extruder, and the mirror's plane, clip and matrix helpers.
    public static class ProceduralMeshTable
    {
        public static string Noise()
        {
            var rows = new Rows();
            GradientNoise n = new GradientNoise();
            for (int x = -3; x <= 3; x++)
                for (int y = -3; y <= 3; y++)
                {
                    string row = "lattice (" + x + ", " + y + ")";
                    rows.True(row, "Noise1 is 0", n.Noise1(x) == 0.0f);
                    rows.True(row, "Noise2 is 0", n.Noise2(x, y) == 0.0f);
                    rows.True(row, "Noise3 is 0", n.Noise3(x, y, x - y) == 0.0f);
                }
            // Continuous: a step of 1e-3 moves the value little, also across a lattice line.
            float previous = n.Noise2(0.9f, 0.3f);
            float largest = 0;
            for (int i = 1; i <= 200; i++)
            {
                float value = n.Noise2(0.9f + i * 0.001f, 0.3f);
                largest = Math.Max(largest, Math.Abs(value - previous));
                previous = value;
            }
            rows.True("across x = 1", "largest step " + largest + " below 0.01", largest < 0.01f);

            bool[] seen = new bool[256];
            for (int i = 0; i < 256; i++)
                seen[n.permutation[i]] = true;
            rows.True("permutation", "holds each of 0..255", Array.TrueForAll(seen, s => s));
            for (int i = 0; i < 258; i++)
            {
                if (n.permutation[256 + i] != n.permutation[i] || n.gradients2[256 + i] != n.gradients2[i])
                    rows.Fail("repeat " + i, "entry 256 + i differs from entry i");
            }
            for (int i = 0; i < 514; i++)
            {
                float[] g2 = n.gradients2[i], g3 = n.gradients3[i];
                double l2 = Math.Sqrt(g2[0] * g2[0] + g2[1] * g2[1]), l3 = Math.Sqrt(g3[0] * g3[0] + g3[1] * g3[1] + g3[2] * g3[2]);
                if (Math.Abs(l2 - 1) > 1e-5 || Math.Abs(l3 - 1) > 1e-5)
                    rows.Fail("gradient " + i, "length " + l2 + ", " + l3);
                if (n.gradients1[i] < -1 || n.gradients1[i] > 255f / 256f)
                    rows.Fail("gradient " + i, "one-dimensional value " + n.gradients1[i]);
            }

            MultifractalNoise m = new MultifractalNoise(1, 2, 3, n);
            rows.Equal("h 1, lacunarity 2, 3 octaves", "weights", "1 0.5 0.25 0.125", string.Join(" ", Array.ConvertAll(m.exponents, e => e.ToString(System.Globalization.CultureInfo.InvariantCulture))));
            // Whole octaves: the sums are the octaves alone, whatever the next octave would add.
            float x0 = 0.37f, y0 = 1.21f;
            float brownian = 0, hybrid = 0, weight = 0;
            for (int i = 0; i < 3; i++)
            {
                float f = (float)Math.Pow(2, i);
                brownian += n.Noise2(x0 * f, y0 * f) * m.exponents[i];
                float signal = (n.Noise2(x0 * f, y0 * f) + 0.7f) * m.exponents[i];
                if (i == 0) { hybrid = signal; weight = signal; }
                else { weight = Math.Min(weight, 1); hybrid += weight * signal; weight *= signal; }
            }
            rows.True("whole octaves", "Brownian has no remainder term", Math.Abs(m.Brownian(x0, y0) - brownian) < 1e-6);
            rows.True("whole octaves", "Hybrid has no remainder term", Math.Abs(m.Hybrid(x0, y0, 0.7f) - hybrid) < 1e-6);
            MultifractalNoise half = new MultifractalNoise(1, 2, 3.5f, n);
            rows.True("half an octave more", "adds half the fourth octave",
                Math.Abs(half.Brownian(x0, y0) - brownian - 0.5f * n.Noise2(x0 * 8, y0 * 8) * half.exponents[3]) < 1e-6);
            rows.True("shared generator", "eight whole octaves", TimedNoise.Shared().intOctaves == 8 && TimedNoise.Shared() == TimedNoise.shared);
            return rows.ToString();
        }

        static string Edges(EdgeRecord[] edges)
        {
            var text = new List<string>();
            foreach (EdgeRecord e in edges)
                text.Add(e.vertices[0] + "-" + e.vertices[1] + ":" + e.faces[0] + "/" + e.faces[1]);
            return string.Join(" ", text.ToArray());
        }

        public static string BoundaryEdges()
        {
            var rows = new Rows();
            rows.Equal("one triangle", "edges", "0-1:0/0 1-2:0/0 2-0:0/0", Edges(MeshUtility.BuildEdgeList(3, new[] { 0, 1, 2 })));
            // Two triangles sharing 1-2: four boundary edges, the shared one gets both faces.
            EdgeRecord[] two = MeshUtility.BuildEdgeList(4, new[] { 0, 1, 2, 2, 1, 3 });
            rows.Equal("two triangles", "edges", "0-1:0/0 1-2:0/1 1-3:1/1 2-0:0/0 3-2:1/1", Edges(two));
            // Three triangles on edge 0-1: the first reverse walker (triangle 1) pairs with it, the
            // third gets an edge of its own.
            EdgeRecord[] fan = MeshUtility.BuildEdgeList(5, new[] { 0, 1, 2, 1, 0, 3, 1, 0, 4 });
            rows.True("edge of three triangles", "pairs with the first reverse walker", Edges(fan).Contains("0-1:0/1"));
            rows.True("edge of three triangles", "the third walker is one-sided", Edges(fan).Contains("1-0:2/2"));
            // (0, 0) makes no edge; the triangle's two walks of 0-1 meet in one record.
            rows.Equal("degenerate pair", "edges", "0-1:0/0", Edges(MeshUtility.BuildEdgeList(2, new[] { 0, 0, 1 })));
            return rows.ToString();
        }

        static Mesh Square(bool withUv)
        {
            Mesh m = new Mesh();
            m.vertices = new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) };
            if (withUv)
                m.uv = new[] { new Vector2(0.1f, 0), new Vector2(0.2f, 0), new Vector2(0.3f, 0), new Vector2(0.4f, 0) };
            m.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            return m;
        }

        public static string Sweep()
        {
            var rows = new Rows();
            Mesh section = Square(true);
            EdgeRecord[] edges = MeshUtility.FindBoundaryEdges(section);
            rows.Equal("square of two triangles", "boundary edges", 4, edges.Length);
            Matrix4x4[] path = { Matrix4x4.identity, Matrix4x4.TRS(new Vector3(0, 0, 2), Quaternion.identity, new Vector3(1, 1, 1)),
                Matrix4x4.TRS(new Vector3(0, 0, 4), Quaternion.identity, new Vector3(1, 1, 1)) };
            Mesh target = new Mesh();
            MeshUtility.SweepOutline(section, target, new[] { path[0], path[1] }, edges, false);
            rows.Equal("two matrices", "vertices (4E sides, two caps)", 16 + 8, target.vertexCount);
            rows.Equal("two matrices", "indices (6E sides, two caps)", 24 + 12, target.triangles.Length);
            rows.Equal("two matrices", "name", ContentNames.Meshes.SweptMeshName, target.name);

            MeshUtility.SweepOutline(section, target, path, edges, false);
            Vector2[] uv = target.uv;
            Vector3[] v = target.vertices;
            rows.Equal("three matrices", "v along the path", "0 0.5 1", uv[0].y + " " + uv[8].y + " " + uv[16].y);
            rows.Equal("three matrices", "end cap at the last matrix", 4.0f, v[24 + 4].z);
            rows.Equal("three matrices", "cap keeps u", 0.3f, uv[24 + 2].x);
            int[] t = target.triangles;
            int caps = 6 * 4 * 2;
            rows.Equal("caps", "start keeps the winding", "25 26 24", t[caps] + " " + t[caps + 1] + " " + t[caps + 2]);
            rows.Equal("caps", "end reverses it", "28 30 29", t[caps + 6] + " " + t[caps + 7] + " " + t[caps + 8]);
            MeshUtility.SweepOutline(section, target, path, edges, true);
            rows.Equal("inverted", "first side triangle", "8 0 1", string.Join(" ", Array.ConvertAll(target.triangles, i => i.ToString()), 0, 3));

            MeshUtility.SweepOutline(Square(false), target, path, edges, false);
            rows.True("no texture coordinates", "u is 0", Array.TrueForAll(target.uv, c => c.x == 0));
            rows.Equal("no texture coordinates", "v still runs", 1.0f, target.uv[16].y);
            foreach (Matrix4x4[] few in new[] { new Matrix4x4[0], new[] { Matrix4x4.identity } })
            {
                MeshUtility.SweepOutline(section, target, few, edges, false);
                rows.Equal(few.Length + " matrices", "vertices", 0, target.vertexCount);
                rows.True(few.Length + " matrices", "no NaN coordinates", Array.TrueForAll(target.uv, c => !float.IsNaN(c.y)));
            }
            return rows.ToString();
        }

        // One sweep object and one extruder used again, as a dragged track uses them: whatever
        // the last build left behind, each build gives what a fresh one gives for the same path,
        // when the path keeps its length (only the points move) and when it changes.
        public static string Rebuilds()
        {
            var rows = new Rows();
            Mesh section = Square(true);
            EdgeRecord[] edges = MeshUtility.FindBoundaryEdges(section);
            var sweep = new OutlineSweep(section, edges);
            Mesh reused = new Mesh();
            Mesh fresh = new Mesh();
            Matrix4x4[] buffer = new Matrix4x4[8];
            int build = 0;
            foreach (int count in new[] { 3, 3, 5, 2, 2 })
            {
                build++;
                for (int i = 0; i < count; i++)
                    buffer[i] = Matrix4x4.TRS(new Vector3(build, 0, 2 * i), Quaternion.Euler(0, 10 * i * build, 0), Vector3.one);
                sweep.Sweep(reused, buffer, count, false);
                Matrix4x4[] exact = new Matrix4x4[count];
                Array.Copy(buffer, exact, count);
                MeshUtility.SweepOutline(section, fresh, exact, edges, false);
                SameMesh(rows, "sweep of " + count, fresh, reused);
            }
            sweep.Sweep(reused, buffer, 1, false);
            rows.Equal("sweep of 1 after 2", "vertices", 0, reused.vertexCount);

            ProfileExtruder again = new ProfileExtruder();
            build = 0;
            foreach (int count in new[] { 2, 2, 4, 3 })
            {
                build++;
                ProfileExtruder once = new ProfileExtruder();
                again.Clear();
                for (int i = 0; i < count; i++)
                {
                    Vector3 at = new Vector3(build, 0, 2 * i);
                    Quaternion turn = Quaternion.Euler(0, 15 * i * build, 0);
                    again.AddFrame(at, turn);
                    once.AddFrame(at, turn);
                }
                again.AddTailFrame(new Vector3(0, 1, count), Quaternion.identity);
                once.AddTailFrame(new Vector3(0, 1, count), Quaternion.identity);
                again.Build(reused);
                once.Build(fresh);
                SameMesh(rows, "tube of " + (count + 1) + " frames", fresh, reused);
                SameMesh(rows, "inside of " + (count + 1) + " frames", once.BuildInnerMesh(), again.BuildInnerMesh());
            }
            return rows.ToString();
        }

        static string Exact(Vector3 p) { return p.x.ToString("R") + "," + p.y.ToString("R") + "," + p.z.ToString("R") + ";"; }

        static void SameMesh(Rows rows, string row, Mesh expected, Mesh actual)
        {
            rows.Equal(row, "triangles", string.Join(" ", Array.ConvertAll(expected.triangles, i => i.ToString())),
                       string.Join(" ", Array.ConvertAll(actual.triangles, i => i.ToString())));
            rows.Equal(row, "vertices", string.Join(" ", Array.ConvertAll(expected.vertices, Exact)),
                       string.Join(" ", Array.ConvertAll(actual.vertices, Exact)));
            rows.Equal(row, "texture coordinates", string.Join(" ", Array.ConvertAll(expected.uv, p => Exact(p))),
                       string.Join(" ", Array.ConvertAll(actual.uv, p => Exact(p))));
            rows.Equal(row, "bounds", Exact(expected.bounds.center) + Exact(expected.bounds.extents),
                       Exact(actual.bounds.center) + Exact(actual.bounds.extents));
            rows.Equal(row, "name", expected.name, actual.name);
        }

        // The path walker's arithmetic against the engine's transforms it stands in for: look
        // rotations (a direction along up falls back to the engine's), yaw turns, swings round a
        // centre and moves.
        public static string Walker()
        {
            var rows = new Rows();
            foreach (Vector3 d in new[] { new Vector3(0, 0, 1), new Vector3(1, 0, 0), new Vector3(-3, 0.5f, -2), new Vector3(0.2f, -4, 1),
                                          new Vector3(0, 0, -1), new Vector3(-1, 0, -0.001f), new Vector3(0, 2, 0), new Vector3(1e-6f, -1, 0) })
            {
                Quaternion mine = PathWalker.Facing(d), engine = Quaternion.LookRotation(d, Vector3.up);
                rows.True("facing " + Exact(d), "same axes as the engine's look rotation",
                          Near(mine * Vector3.right, engine * Vector3.right) && Near(mine * Vector3.up, engine * Vector3.up) &&
                          Near(mine * Vector3.forward, engine * Vector3.forward));
            }

            GameObject reference = new GameObject("WalkerReference");
            Transform t = reference.transform;
            var walker = new PathWalker();
            t.position = new Vector3(1, 2, 3);
            t.rotation = Quaternion.Euler(-20, 30, 0);
            walker.Place(t);
            Vector3 centre = new Vector3(0, 2, 12);
            for (int step = 0; step < 6; step++)
            {
                Vector3 angles = t.eulerAngles;
                angles.y += 11.25f * (step + 1);
                t.eulerAngles = angles;
                walker.Turn(11.25f * (step + 1));
                t.position += t.forward * 0.7673f;
                walker.Move(0.7673f);
                t.RotateAround(centre, Vector3.up, -7.5f);
                walker.RotateAround(centre, -7.5f);
            }
            rows.True("six turns, moves and swings", "position", Near(t.position, walker.position));
            rows.True("six turns, moves and swings", "forward", Near(t.forward, walker.forward));
            rows.True("six turns, moves and swings", "up", Near(t.up, walker.rotation * Vector3.up));
            t.LookAt(new Vector3(5, 2, -7));
            walker.LookAt(new Vector3(5, 2, -7));
            rows.True("look at a point", "forward", Near(t.forward, walker.forward));
            Quaternion before = walker.rotation;
            walker.LookAt(walker.position);
            rows.True("look at its own place", "keeps its rotation", before.Equals(walker.rotation));
            Matrix4x4 pose = walker.Matrix(), trs = Matrix4x4.TRS(walker.position, walker.rotation, Vector3.one);
            rows.True("pose matrix", "as the engine's TRS", Near(pose.MultiplyPoint(new Vector3(1, 2, 3)), trs.MultiplyPoint(new Vector3(1, 2, 3))));
            QuarnEngine.Object.DestroyImmediate(reference);
            return rows.ToString();
        }

        static bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude < 1e-5f; }

        public static string Extruder()
        {
            var rows = new Rows();
            ProfileExtruder e = new ProfileExtruder();
            e.AddFrame(Vector3.zero, Quaternion.identity);
            e.AddTailFrame(new Vector3(0, 0, 5), Quaternion.identity);
            Mesh mesh = new Mesh();
            e.Build(mesh);
            int[] t = mesh.triangles;
            rows.Equal("two frames", "vertices", 24, mesh.vertexCount);
            rows.Equal("two frames", "indices", 144, t.Length);
            rows.Equal("two frames", "first 72 indices", 72, Array.FindLastIndex(t, 71, 72, i => i == 0) + 1 == 72 && Array.FindIndex(t, 0, 72, i => i != 0) < 0 ? 72 : -1);
            rows.Equal("two frames", "first quad", "0 1 12 12 1 13", string.Join(" ", Array.ConvertAll(t, i => i.ToString()), 72, 6));
            Vector3[] v = mesh.vertices;
            bool ring = true;
            for (int s = 0; s < 12; s++)
            {
                Vector3 d = v[s] - new Vector3(0, 0.5f, 0);
                ring &= Math.Abs(d.z) < 1e-6 && Math.Abs(d.magnitude - 0.7f) < 1e-5;
            }
            rows.True("frame at the origin", "ring about (0, 0.5, 0), radius 0.7, in z = 0", ring);
            rows.Equal("frame at the origin", "point 0", 0.7f, v[0].x);
            Vector2[] uv = mesh.uv;
            rows.Equal("texture coordinates", "u", "0 0.08333334 0.9166667", uv[0].x + " " + uv[1].x + " " + uv[11].x);
            rows.Equal("texture coordinates", "v of the last ring", 0.5f, uv[12].y);
            int[] inner = e.BuildInnerMesh().triangles;
            rows.Equal("inner mesh", "first quad turned round", "1 0 12 1 12 13", string.Join(" ", Array.ConvertAll(inner, i => i.ToString()), 72, 6));
            rows.Equal("inner mesh", "name", ContentNames.Meshes.TubeInnerMeshName, e.innerMesh.name);

            e.Clear();
            e.AddFrame(Vector3.zero, Quaternion.identity);
            e.Build(mesh);
            rows.Equal("one frame", "vertices", 12, mesh.vertexCount);
            rows.True("one frame", "only degenerate triangles", Array.TrueForAll(mesh.triangles, i => i == 0));
            return rows.ToString();
        }

        public static string Mirror()
        {
            var rows = new Rows();
            foreach (float h in new[] { 0.0f, 1.5f, -2.0f })
            {
                Matrix4x4 m = Matrix4x4.zero;
                ReflectionCamera.BuildMirrorMatrix(ref m, new Vector4(0, 1, 0, -h - 0.07f));
                Vector3 eye = m.MultiplyPoint(new Vector3(3, 10, -4));
                rows.True("mirror at height " + h, "eye (3, " + (2 * h + 0.14f - 10) + ", -4), got " + eye,
                    Math.Abs(eye.y - (2 * h + 0.14f - 10)) < 1e-4 && eye.x == 3 && eye.z == -4);
            }
            rows.Equal("sign", "of -2, 0, 3", "-1 0 1", ReflectionCamera.SignOf(-2) + " " + ReflectionCamera.SignOf(0) + " " + ReflectionCamera.SignOf(3));

            // A perspective projection (60 degrees, aspect 1, near 0.3, far 100) and a tilted clip plane
            // in camera space: points on the plane land on the near plane (NDC z = -1).
            float near = 0.3f, far = 100, f = 1 / (float)Math.Tan(Math.PI / 6);
            Matrix4x4 p = Matrix4x4.zero;
            p.m00 = f; p.m11 = f; p.m22 = -(far + near) / (far - near); p.m23 = -2 * far * near / (far - near); p.m32 = -1;
            Vector3 normal = new Vector3(0, 0.6f, 0.8f);
            Vector4 plane = new Vector4(normal.x, normal.y, normal.z, 4.0f);
            ReflectionCamera.ApplyObliqueClip(ref p, plane);
            foreach (Vector3 onPlane in new[] { new Vector3(0, 0, -5), new Vector3(1, -1.5f, -3.875f) })
            {
                Vector4 clip = p * new Vector4(onPlane.x, onPlane.y, onPlane.z, 1);
                rows.True("point " + onPlane, "NDC z " + clip.z / clip.w + " is -1", Math.Abs(clip.z / clip.w + 1) < 1e-3);
            }
            return rows.ToString();
        }

        // Hidden cameras and the texture: one hidden camera per viewing camera, one texture for all,
        // made again when the size changes; disabling removes both.
        public static string MirrorTargets()
        {
            var rows = new Rows();
            ReflectionCamera mirror = new GameObject("mirror").AddComponent(typeof(ReflectionCamera)) as ReflectionCamera;
            Camera a = new GameObject("viewer a", typeof(Camera)).camera;
            Camera b = new GameObject("viewer b", typeof(Camera)).camera;
            Camera hiddenA, hiddenB, again;
            mirror.PrepareTargets(a, out hiddenA);
            RenderTexture first = mirror.mirrorTexture;
            mirror.PrepareTargets(b, out hiddenB);
            mirror.PrepareTargets(a, out again);
            rows.True("two viewers", "two hidden cameras", hiddenA && hiddenB && hiddenA != hiddenB);
            rows.True("two viewers", "a viewer keeps its hidden camera", again == hiddenA);
            rows.True("two viewers", "one shared texture", first && mirror.mirrorTexture == first);
            rows.Equal("texture", "size", 256, first.width);
            rows.True("hidden camera", "renders only when asked", !hiddenA.enabled);
            rows.True("hidden camera", "named after the mirror and the viewer", hiddenA.gameObject.name.EndsWith(
                ContentNames.Meshes.MirrorCameraMiddle + a.GetInstanceID()));
            mirror.mirrorTextureSize = 128;
            mirror.PrepareTargets(a, out again);
            rows.True("size change", "new texture", mirror.mirrorTexture && mirror.mirrorTexture != first);
            rows.Equal("size change", "new size", 128, mirror.mirrorTexture.width);
            mirror.enabled = false;
            rows.True("disabled", "texture gone", !mirror.mirrorTexture);
            rows.True("disabled", "hidden cameras gone", !hiddenA && !hiddenB && mirror.mirrorCameras.Count == 0);
            return rows.ToString();
        }

        // A mirrored render that fails part way (here: the viewing camera was destroyed under it)
        // clears the shared flag, so later mirrors still render. (Rendering itself and the quality
        // settings need the player's managers, which this fixture does not start.)
        public static string MirrorRestores()
        {
            var rows = new Rows();
            GameObject surface = new GameObject("mirror", typeof(MeshRenderer));
            ReflectionCamera mirror = surface.AddComponent(typeof(ReflectionCamera)) as ReflectionCamera;
            Camera gone = new GameObject("gone", typeof(Camera)).camera;
            QuarnEngine.Object.DestroyImmediate(gone.gameObject);
            bool threw = false;
            try { mirror.RenderMirror(gone); }
            catch (Exception) { threw = true; }
            rows.True("failed render", "fails", threw);
            rows.True("failed render", "flag cleared", !ReflectionCamera.rendering);
            mirror.enabled = false;
            return rows.ToString();
        }

        // A quad with texture coordinates and normals gives every record, faces numbered from 1;
        // without texture coordinates a face names the normal after an empty slot; a second write
        // replaces the first whole and leaves no temporary file behind.
        public static string ObjText()
        {
            var rows = new Rows();
            Mesh quad = new Mesh();
            quad.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 0, 1), new Vector3(0.5f, 0, 1) };
            quad.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            quad.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            quad.RecalculateNormals();
            rows.Equal("quad", "text",
                        "o quad\nv 0 0 0\nv 1 0 0\nv 1 0 1\nv 0.5 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" +
                        "vn 0 1 0\nvn 0 1 0\nvn 0 1 0\nvn 0 1 0\nf 1/1/1 3/3/3 2/2/2\nf 1/1/1 4/4/4 3/3/3\n",
                        MeshObjWriter.ToObj(quad, "quad"));

            Mesh bare = new Mesh();
            bare.vertices = new Vector3[] { Vector3.zero, Vector3.right, Vector3.forward };
            bare.triangles = new int[] { 0, 2, 1 };
            bare.RecalculateNormals();
            rows.True("no texture coordinates", "face names the normal", MeshObjWriter.ToObj(bare, "bare").EndsWith("f 1//1 3//3 2//2\n"));

            string folder = Path.Combine(Path.GetTempPath(), "quarn-obj-" + Guid.NewGuid().ToString("N"));
            try
            {
                string first = MeshObjWriter.Write(quad, folder, "track 2/1");
                string second = MeshObjWriter.Write(bare, folder, "track 2/1");
                rows.Equal("write", "file name", Path.Combine(folder, "track_2_1.obj"), first);
                rows.Equal("write", "same file", first, second);
                rows.Equal("write", "replaced whole", MeshObjWriter.ToObj(bare, "track_2_1"), File.ReadAllText(second));
                rows.Equal("write", "files left", 1, Directory.GetFiles(folder).Length);
            }
            finally
            {
                if (Directory.Exists(folder))
                    Directory.Delete(folder, true);
            }
            return rows.ToString();
        }
    }
}
