using System;
using QuarnEngine;
using QuarnGame;

namespace GameTables
{
    // The threaded rescaler: what point and bilinear sampling pick, one-pixel sources, how rows are
    // shared over workers, a throwing worker, and the done flag of a texture resize.
    public static class TextureRescalerTable
    {
        static TextureRescaler Make()
        {
            return new GameObject("rescaler").AddComponent(typeof(TextureRescaler)) as TextureRescaler;
        }

        // Pixel i of a test image carries i in its red channel, so a result shows which pixel it took.
        static Color[] Indexed(int count)
        {
            Color[] pixels = new Color[count];
            for (int i = 0; i < count; i++)
                pixels[i] = new Color(i, 0, 0, 1);
            return pixels;
        }

        static string Reds(Color[] pixels)
        {
            string[] text = new string[pixels.Length];
            for (int i = 0; i < pixels.Length; i++)
                text[i] = pixels[i].r.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture);
            return string.Join(" ", text);
        }

        public static string Sampling()
        {
            var rows = new Rows();
            TextureRescaler r = Make();
            // 4x4 to 2x2 by points: source pixels (0, 0), (2, 0), (0, 2), (2, 2).
            rows.Equal("point 4x4 to 2x2", "picks", "0 2 8 10", Reds(r.ScalePixels(Indexed(16), 4, 4, 2, 2, false, 1)));
            // 2x2 (values 0 1 / 2 3) to 4x4: the corners are the source corners, the inside blends.
            rows.Equal("bilinear 2x2 to 4x4", "values",
                "0 0.25 0.5 0.75 0.5 0.75 1 1.25 1 1.25 1.5 1.75 1.5 1.75 2 2.25",
                Reds(r.ScalePixels(Indexed(4), 2, 2, 4, 4, true, 1)));
            // One pixel wide or high: the neighbour to the right or above is the pixel itself.
            rows.Equal("bilinear 1x3 to 2x4", "values", "0 0 0.5 0.5 1 1 1.5 1.5",
                Reds(r.ScalePixels(Indexed(3), 1, 3, 2, 4, true, 1)));
            rows.Equal("bilinear 3x1 to 4x2", "values", "0 0.5 1 1.5 0 0.5 1 1.5",
                Reds(r.ScalePixels(Indexed(3), 3, 1, 4, 2, true, 1)));
            rows.Equal("bilinear 1x1 to 2x2", "values", "0 0 0 0", Reds(r.ScalePixels(Indexed(1), 1, 1, 2, 2, true, 4)));
            return rows.ToString();
        }

        // However the rows are shared, the result is the one of a single worker.
        public static string Workers()
        {
            var rows = new Rows();
            TextureRescaler r = Make();
            Color[] source = Indexed(37 * 29);
            foreach (bool filtered in new[] { false, true })
            {
                string kind = filtered ? "bilinear" : "point";
                string single = Reds(r.ScalePixels(source, 37, 29, 23, 61, filtered, 1));
                rows.Equal(kind + ", fewer rows than workers", "result",
                    Reds(r.ScalePixels(source, 37, 29, 5, 3, filtered, 1)), Reds(r.ScalePixels(source, 37, 29, 5, 3, filtered, 16)));
                for (int run = 0; run < 40; run++)
                {
                    int workers = 2 + run * 3 % 61;
                    string shared = Reds(r.ScalePixels(source, 37, 29, 23, 61, filtered, workers));
                    if (shared != single)
                        rows.Fail(kind + ", run " + run + " with " + workers + " workers", "result differs from one worker's");
                }
            }
            // A share that throws (a source shorter than its size) still counts itself: the call ends
            // with the error instead of waiting for ever.
            bool threw = false;
            try { r.ScalePixels(new Color[37 * 10], 37, 29, 37, 29, false, 8); }
            catch (IndexOutOfRangeException) { threw = true; }
            rows.True("throwing worker", "the call ends with its error", threw);
            rows.Equal("after a throwing worker", "next result",
                Reds(r.ScalePixels(source, 37, 29, 5, 3, true, 1)), Reds(r.ScalePixels(source, 37, 29, 5, 3, true, 4)));
            return rows.ToString();
        }

        // A texture is resized a band of rows at a time, from its pixels packed to bytes: whatever
        // the band's height, the texture ends with the pixels of one resize of the whole picture.
        public static string Bands()
        {
            var rows = new Rows();
            TextureRescaler r = Make();
            Color[] source = new Color[37 * 29];
            for (int i = 0; i < source.Length; i++)
                source[i] = new Color(i % 256 / 255f, i * 7 % 256 / 255f, i * 13 % 256 / 255f, (255 - i % 256) / 255f);
            int[][] sizes = { new[] { 23, 61 }, new[] { 11, 7 }, new[] { 37, 1 }, new[] { 40, 29 } };
            foreach (bool filtered in new[] { false, true })
                foreach (int[] size in sizes)
                    foreach (int band in new[] { 1, 5, 64 })
                    {
                        string name = (filtered ? "bilinear" : "point") + " 37x29 to " + size[0] + "x" + size[1] +
                                      ", bands of " + band;
                        Texture2D whole = new Texture2D(37, 29, 5, false);
                        whole.SetPixels(source);
                        Color[] expected = r.ScalePixels(whole.GetPixels(), 37, 29, size[0], size[1], filtered, 1);
                        whole.Resize(size[0], size[1]);
                        whole.SetPixels(expected);
                        Texture2D banded = new Texture2D(37, 29, 5, false);
                        banded.SetPixels(source);
                        r.bandRows = band;
                        if (filtered)
                            r.Bilinear(banded, size[0], size[1], false);
                        else
                            r.Point(banded, size[0], size[1]);
                        rows.True(name, "done", r.done && !r.failed);
                        rows.Equal(name, "pixels", Channels(whole.GetPixels()), Channels(banded.GetPixels()));
                        QuarnEngine.Object.DestroyImmediate(whole);
                        QuarnEngine.Object.DestroyImmediate(banded);
                    }
            r.bandRows = 32;
            return rows.ToString();
        }

        static string Channels(Color[] pixels)
        {
            var text = new System.Text.StringBuilder();
            foreach (Color c in pixels)
                text.Append(c.r).Append(',').Append(c.g).Append(',').Append(c.b).Append(',').Append(c.a).Append(' ');
            return text.ToString();
        }

        public static string Resize()
        {
            var rows = new Rows();
            TextureRescaler r = Make();
            rows.True("before any request", "done", r.done);
            Texture2D texture = new Texture2D(8, 4, 5, false);
            texture.SetPixels(Indexed(32));
            r.Point(texture, 4, 2);
            rows.True("point request", "done after its first step", r.done && !r.failed);
            rows.Equal("point request", "size", "4x2", texture.width + "x" + texture.height);
            Frames.Step(1);
            r.Bilinear(texture, 2, 2);
            rows.True("bilinear request", "done", r.done && !r.failed);
            rows.Equal("bilinear request", "size", "2x2", texture.width + "x" + texture.height);
            Frames.Step(1);
            r.Bilinear(texture, 1, 2, false);
            rows.True("bilinear request kept in memory", "done", r.done && !r.failed);
            rows.Equal("bilinear request kept in memory", "size", "1x2", texture.width + "x" + texture.height);
            rows.Equal("bilinear request kept in memory", "pixels", 2, texture.GetPixels().Length);
            QuarnEngine.Object.DestroyImmediate(texture);
            return rows.ToString();
        }
    }
}
