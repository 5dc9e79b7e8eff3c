using System.Collections.Generic;
using System.IO;
using System.Threading;
using QuarnEngine;

namespace GameTables
{
    // The managed halves of the plug-in benchmarks (Tests/Benchmarks/GamePlugins.cpp): each method
    // does one unit of work and is timed by the caller.
    public static partial class PluginBenchmarks
    {
        static byte[] layout;
        static LayoutSerializer reader;
        static JpegPixelSource picture;
        static Color[] large;
        static TextureRescaler rescaler;

        public static void Prepare()
        {
            LayoutSerializer s = LayoutFiles.Sample("Bench");
            s.entries.Clear();
            for (int i = 0; i < 100; i++)
            {
                LayoutRecord r = new LayoutRecord("Bumper~3~" + i + "|1.5|0|-7|0|1|3", 0);
                r.position = new float[] { i * 0.1f, 0, -i * 0.2f };
                s.entries.Add(r);
            }
            layout = s.Encode();
            reader = new LayoutSerializer("Bench", layout);

            Color[] pixels = new Color[200 * 150];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = new Color((i % 200) / 200f, (i / 200) / 150f, (i % 7) / 7f, 1);
            picture = new JpegPixelSource(200, 150, pixels);

            large = new Color[1024 * 768];
            for (int i = 0; i < large.Length; i++)
                large[i] = new Color((i % 1024) / 1024f, (i / 1024) / 768f, (i % 13) / 13f, 1);
            GameObject holder = new GameObject("bench rescaler");
            Object.DontDestroyOnLoad(holder);
            rescaler = holder.AddComponent(typeof(TextureRescaler)) as TextureRescaler;
            PrepareTracks();
        }

        public static int ReadLayout()
        {
            reader.ReadBytes();
            return reader.entries.Count;
        }

        // The same fields with a bare class-library reader into the same records.
        public static int ReadBare()
        {
            BinaryReader r = new BinaryReader(new MemoryStream(layout, false), new System.Text.UTF8Encoding(false, false));
            r.ReadString();
            r.ReadString();
            r.ReadInt32();
            r.ReadInt32();
            int count = r.ReadInt32();
            List<LayoutRecord> entries = new List<LayoutRecord>();
            for (int i = 0; i < count; i++)
            {
                LayoutRecord e = new LayoutRecord(r.ReadString().Replace("(Clone)", ""), 0);
                e.reserved = r.ReadInt32();
                e.variant = r.ReadInt32();
                for (int k = 0; k < 3; k++)
                    e.position[k] = r.ReadSingle();
                for (int k = 0; k < 3; k++)
                    e.eulerAngles[k] = r.ReadSingle();
                entries.Add(e);
            }
            List<float> points = new List<float>();
            for (int i = 0; i < 30; i++)
                points.Add(r.ReadSingle());
            r.ReadBytes(r.ReadInt32());
            return entries.Count;
        }

        // One 200 x 150 thumbnail, from the constructor until the caller's poll sees it done.
        public static int EncodeThumbnail()
        {
            JpegEncoder encoder = new JpegEncoder(picture, 75);
            while (!encoder.isDone)
                Thread.Sleep(0);
            return encoder.GetBytes().Length;
        }

        static bool paused;

        // The worker's start and its fixed pause before encoding, polled the same way: what the
        // encode costs beyond them is the difference to EncodeThumbnail.
        public static int PauseOnly()
        {
            Volatile.Write(ref paused, false);
            Thread worker = new Thread(() => { Thread.Sleep(5); Volatile.Write(ref paused, true); });
            worker.IsBackground = true;
            worker.Start();
            while (!Volatile.Read(ref paused))
                Thread.Sleep(0);
            return 0;
        }

        public static int Bilinear()
        {
            return rescaler.ScalePixels(large, 1024, 768, 200, 150, true, SystemInfo.processorCount).Length;
        }

        // The same on the calling thread alone: the filtering without the workers' start and wait.
        public static int BilinearOneWorker()
        {
            return rescaler.ScalePixels(large, 1024, 768, 200, 150, true, 1).Length;
        }
    }
}
