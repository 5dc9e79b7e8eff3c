using System;
using System.Collections.Generic;
using System.Threading;
using QuarnEngine;
using QuarnGame;

namespace GameTables
{
    // The thumbnail encoder: its segments, what the engine's decoder makes of its output, partial
    // edge blocks, byte stuffing, quality scaling, the grey-image bit stream, and its done flag.
    public static class JpegEncoderTable
    {
        static byte[] Encode(int width, int height, Color[] pixels, float quality)
        {
            JpegEncoder encoder = new JpegEncoder(new JpegPixelSource(width, height, pixels), quality);
            for (int i = 0; i < 10000 && !encoder.isDone; i++)
                Thread.Sleep(1);
            return encoder.GetBytes();
        }

        // A smooth gradient with a few hard edges: what a table thumbnail looks like to the encoder.
        static Color[] Picture(int width, int height)
        {
            Color[] pixels = new Color[width * height];
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                {
                    bool stripe = (x / 25 + y / 30) % 2 == 0;
                    pixels[y * width + x] = new Color(x / (float)width, y / (float)height, stripe ? 0.8f : 0.2f, 1.0f);
                }
            return pixels;
        }

        static Color[] Noise(int width, int height, int seed)
        {
            System.Random random = new System.Random(seed);
            Color[] pixels = new Color[width * height];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = new Color(random.Next(256) / 255f, random.Next(256) / 255f, random.Next(256) / 255f, 1.0f);
            return pixels;
        }

        // Channels beyond the displayable range, as a lit texture can hold: large coefficients.
        static Color[] Wide(int width, int height, int seed)
        {
            System.Random random = new System.Random(seed);
            Color[] pixels = new Color[width * height];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = new Color((float)random.NextDouble() * 2 - 0.5f, (float)random.NextDouble() * 2 - 0.5f,
                    (float)random.NextDouble() * 2 - 0.5f, 1.0f);
            return pixels;
        }

        // Segments before the scan: marker -> (offset of its payload, length field).
        static List<int[]> Segments(byte[] jpeg, out int scanStart)
        {
            var segments = new List<int[]>();
            int at = 2;
            scanStart = -1;
            while (at + 4 <= jpeg.Length && jpeg[at] == 0xFF)
            {
                int marker = 0xFF00 | jpeg[at + 1];
                int length = (jpeg[at + 2] << 8) | jpeg[at + 3];
                segments.Add(new[] { marker, at + 4, length });
                at += 2 + length;
                if (marker == 0xFFDA)
                {
                    scanStart = at;
                    break;
                }
            }
            return segments;
        }

        static byte[] Scan(byte[] jpeg)
        {
            int start;
            Segments(jpeg, out start);
            int end = jpeg.Length - 2;
            byte[] scan = new byte[Math.Max(0, end - start)];
            Array.Copy(jpeg, start, scan, 0, scan.Length);
            return scan;
        }

        public static string Markers()
        {
            var rows = new Rows();
            byte[] jpeg = Encode(200, 150, Picture(200, 150), 75);
            if (jpeg == null)
                return "no bytes";
            rows.Equal("SOI", "first bytes", "FF-D8", BitConverter.ToString(jpeg, 0, 2));
            rows.Equal("EOI", "last bytes", "FF-D9", BitConverter.ToString(jpeg, jpeg.Length - 2, 2));
            int scan;
            List<int[]> segments = Segments(jpeg, out scan);
            int[,] expected = { { 0xFFE0, 16 }, { 0xFFDB, 132 }, { 0xFFC0, 17 }, { 0xFFC4, 418 }, { 0xFFDA, 12 } };
            rows.Equal("segments", "count", expected.GetLength(0), segments.Count);
            for (int i = 0; i < Math.Min(segments.Count, expected.GetLength(0)); i++)
            {
                rows.Equal("segment " + i, "marker", expected[i, 0].ToString("X4"), segments[i][0].ToString("X4"));
                rows.Equal("segment " + i, "length", expected[i, 1], segments[i][2]);
            }
            if (segments.Count == 5)
            {
                int app = segments[0][1];
                rows.Equal("APP0", "identifier and version", "4A-46-49-46-00-01-01", BitConverter.ToString(jpeg, app, 7));
                int sof = segments[2][1];
                rows.Equal("SOF0", "precision, height, width, components", "08-00-96-00-C8-03", BitConverter.ToString(jpeg, sof, 6));
                rows.Equal("SOF0", "component specs", "01-11-00-02-11-01-03-11-01", BitConverter.ToString(jpeg, sof + 6, 9));
                int dht = segments[3][1];
                rows.Equal("DHT", "first class and counts", "00-00-01-05-01", BitConverter.ToString(jpeg, dht, 5));
                int sos = segments[4][1];
                rows.Equal("SOS", "components and spectral range", "03-01-00-02-11-03-11-00-3F-00", BitConverter.ToString(jpeg, sos, 10));
            }
            return rows.ToString();
        }

        // The engine decodes the thumbnail back to the picture, well above visible loss.
        public static string Decodes()
        {
            var rows = new Rows();
            Color[] picture = Picture(200, 150);
            byte[] jpeg = Encode(200, 150, picture, 75);
            Texture2D decoded = new Texture2D(4, 4);
            rows.True("200x150 q75", "decodes", jpeg != null && decoded.LoadImage(jpeg));
            rows.Equal("200x150 q75", "size", "200x150", decoded.width + "x" + decoded.height);
            if (decoded.width == 200 && decoded.height == 150)
            {
                Color[] back = decoded.GetPixels();
                double sum = 0;
                for (int i = 0; i < picture.Length; i++)
                {
                    double dr = (picture[i].r - back[i].r) * 255, dg = (picture[i].g - back[i].g) * 255, db = (picture[i].b - back[i].b) * 255;
                    sum += dr * dr + dg * dg + db * db;
                }
                double psnr = 10 * Math.Log10(255.0 * 255.0 / (sum / (3.0 * picture.Length)));
                rows.True("200x150 q75", "PSNR " + psnr.ToString("F1") + " dB, at least 34", psnr >= 34.0);
            }
            DestroyNow(decoded);
            return rows.ToString();
        }

        static void DestroyNow(QuarnEngine.Object o) { QuarnEngine.Object.DestroyImmediate(o); }

        // A 10 x 10 image encodes exactly as the 16 x 16 image that repeats its last row and column.
        public static string EdgeBlocks()
        {
            var rows = new Rows();
            Color[] small = Noise(10, 10, 7);
            Color[] padded = new Color[16 * 16];
            // Rows are stored bottom-up: the image's bottom row is row 0, so the repeated rows of the
            // padded image's lower blocks are copies of row 0.
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                {
                    int sy = Math.Max(0, y - 6);
                    padded[y * 16 + x] = small[sy * 10 + Math.Min(x, 9)];
                }
            byte[] a = Scan(Encode(10, 10, small, 90));
            byte[] b = Scan(Encode(16, 16, padded, 90));
            rows.Equal("10x10 against its edge-extended 16x16", "scan", BitConverter.ToString(b), BitConverter.ToString(a));
            return rows.ToString();
        }

        public static string Stuffing()
        {
            var rows = new Rows();
            byte[] scan = Scan(Encode(64, 64, Noise(64, 64, 3), 100));
            int marks = 0;
            for (int i = 0; i < scan.Length; i++)
            {
                if (scan[i] != 0xFF)
                    continue;
                marks++;
                if (i + 1 >= scan.Length || scan[i + 1] != 0x00)
                    rows.Fail("offset " + i, "0xFF not followed by 0x00");
                i++;
            }
            rows.True("noise at q100", "the scan holds 0xFF bytes to stuff", marks > 0);
            return rows.ToString();
        }

        public static string Quality()
        {
            var rows = new Rows();
            float[] qualities = { -5, 0, 1, 49, 50, 75, 100, 150 };
            int[] scales = { 5000, 5000, 5000, 102, 100, 50, 0, 0 };
            for (int i = 0; i < qualities.Length; i++)
                rows.Equal("quality " + qualities[i], "scale", scales[i], JpegEncoder.ScaleFor(qualities[i]));

            // Luminance entries in zigzag order: 0 (16), 3 (row 2 col 0: 14), 5 (row 0 col 2: 10),
            // 63 (99); chrominance entry 0 (17).
            var cases = new[] { new { q = 0f, expect = "FF-FF-FF-FF-FF" }, new { q = 75f, expect = "08-07-05-32-09" },
                new { q = 100f, expect = "01-01-01-01-01" } };
            foreach (var c in cases)
            {
                byte[] jpeg = Encode(8, 8, Picture(8, 8), c.q);
                int scan;
                int dqt = Segments(jpeg, out scan)[1][1];
                byte[] picked = { jpeg[dqt + 1], jpeg[dqt + 1 + 3], jpeg[dqt + 1 + 5], jpeg[dqt + 1 + 63], jpeg[dqt + 66] };
                rows.Equal("quality " + c.q, "table entries", c.expect, BitConverter.ToString(picked));
                rows.Equal("quality " + c.q, "table ids", "00-01", jpeg[dqt].ToString("X2") + "-" + jpeg[dqt + 65].ToString("X2"));
            }
            return rows.ToString();
        }

        // The whole file, byte for byte (length and MD5), for pictures, noise, partial edge blocks
        // and out-of-range channels at several qualities: rounding in the colour conversion, the
        // transform or the quantizer shows here before it shows anywhere else.
        public static string Bitstream()
        {
            var rows = new Rows();
            var cases = new[] {
                new { name = "picture 200x150 q75", w = 200, h = 150, pixels = Picture(200, 150), q = 75f, expect = "5981 e56fc7eed45bbd18753f8785f2868b90" },
                new { name = "noise 200x150 q100", w = 200, h = 150, pixels = Noise(200, 150, 5), q = 100f, expect = "125465 23a3810fc8b4a17fb8f52f1475769c38" },
                new { name = "noise 200x150 q20", w = 200, h = 150, pixels = Noise(200, 150, 9), q = 20f, expect = "10450 d7d434b1c0731f6ea5d744596fe4f7d5" },
                new { name = "noise 13x7 q90", w = 13, h = 7, pixels = Noise(13, 7, 4), q = 90f, expect = "844 5dbd302eb64af07c17bbddb22bf06262" },
                new { name = "wide 64x48 q100", w = 64, h = 48, pixels = Wide(64, 48, 6), q = 100f, expect = "15690 eb12e4c14b0ba74227db970cdd8d8bc3" },
                new { name = "wide 64x48 q50", w = 64, h = 48, pixels = Wide(64, 48, 6), q = 50f, expect = "4450 8351fcdc08c61a41e553ade36e62b366" } };
            foreach (var c in cases)
            {
                byte[] jpeg = Encode(c.w, c.h, c.pixels, c.q);
                string digest = jpeg == null ? "none" : jpeg.Length + " " + BitConverter.ToString(
                    System.Security.Cryptography.MD5.Create().ComputeHash(jpeg)).Replace("-", "").ToLowerInvariant();
                rows.Equal(c.name, "length and MD5", c.expect, digest);
            }
            return rows.ToString();
        }

        // Grey 128 is zero after level shift: every block is a DC difference 0 and an end of block in
        // each component, 14 bits, and the last byte is padded with ones (a whole 0xFF, stuffed).
        public static string UniformGrey()
        {
            var rows = new Rows();
            Color[] grey = new Color[64 * 48];
            for (int i = 0; i < grey.Length; i++)
                grey[i] = new Color(128 / 255f, 128 / 255f, 128 / 255f, 1.0f);
            const string block = "00" + "1010" + "00" + "00" + "00" + "00";
            var bits = new System.Text.StringBuilder();
            for (int i = 0; i < 48; i++)
                bits.Append(block);
            var expected = new List<byte>();
            for (int i = 0; i < bits.Length; i += 8)
                expected.Add(Convert.ToByte(bits.ToString(i, 8), 2));
            expected.Add(0xFF);
            expected.Add(0x00);
            rows.Equal("64x48 grey", "scan", BitConverter.ToString(expected.ToArray()), BitConverter.ToString(Scan(Encode(64, 48, grey, 75))));
            return rows.ToString();
        }

        // Encoders share their read-only code tables: several at once, on different pictures and
        // qualities, give each the bytes it gives alone.
        public static string Concurrent()
        {
            var rows = new Rows();
            Color[][] pictures = { Picture(200, 150), Noise(200, 150, 5), Picture(200, 150), Noise(200, 150, 9) };
            float[] qualities = { 75, 100, 20, 75 };
            var alone = new string[pictures.Length];
            for (int i = 0; i < pictures.Length; i++)
                alone[i] = BitConverter.ToString(Encode(200, 150, pictures[i], qualities[i]));
            for (int round = 0; round < 3; round++)
            {
                var encoders = new JpegEncoder[pictures.Length];
                for (int i = 0; i < pictures.Length; i++)
                    encoders[i] = new JpegEncoder(new JpegPixelSource(200, 150, pictures[i]), qualities[i]);
                for (int i = 0; i < pictures.Length; i++)
                {
                    for (int wait = 0; wait < 10000 && !encoders[i].isDone; wait++)
                        Thread.Sleep(1);
                    byte[] bytes = encoders[i].GetBytes();
                    rows.Equal("round " + round + " encoder " + i, "bytes as alone", alone[i], bytes != null ? BitConverter.ToString(bytes) : "none");
                }
            }
            return rows.ToString();
        }

        public static string DoneFlag()
        {
            var rows = new Rows();
            Frames.TakeLog();
            JpegEncoder early = new JpegEncoder(new JpegPixelSource(200, 150, Picture(200, 150)), 75);
            rows.True("bytes asked for at once", "none", early.GetBytes() == null);
            rows.True("bytes asked for at once", "logged", Frames.TakeLog().Contains(ContentNames.Errors.JpegNotDone));

            // Fewer pixels than the size claims: the worker fails, and still ends.
            JpegEncoder failing = new JpegEncoder(new JpegPixelSource(16, 16, new Color[10]), 75);
            for (int i = 0; i < 10000 && !failing.isDone; i++)
                Thread.Sleep(1);
            rows.True("failing encode", "done", failing.isDone);
            rows.True("failing encode", "failed", failing.isFailed);
            rows.True("failing encode", "no bytes", failing.GetBytes() == null);
            rows.True("failing encode", "logged", Frames.TakeLog().Contains(ContentNames.Errors.JpegFailed));

            // A channel that is not a number has no quantized value: the worker fails the same way.
            Color[] broken = Picture(16, 16);
            broken[77].g = float.NaN;
            JpegEncoder unquantizable = new JpegEncoder(new JpegPixelSource(16, 16, broken), 75);
            for (int i = 0; i < 10000 && !unquantizable.isDone; i++)
                Thread.Sleep(1);
            rows.True("not-a-number channel", "failed", unquantizable.isDone && unquantizable.isFailed);
            rows.True("not-a-number channel", "no bytes", unquantizable.GetBytes() == null);
            rows.True("not-a-number channel", "logged", Frames.TakeLog().Contains(ContentNames.Errors.JpegFailed));
            for (int i = 0; i < 10000 && !early.isDone; i++)
                Thread.Sleep(1);
            rows.True("early encoder", "finishes", early.GetBytes() != null);
            return rows.ToString();
        }
    }
}
