using System;
using System.Collections.Generic;
using System.IO;
using QuarnGame;

namespace GameTables
{
    // Small fixtures shared by the layout tables: a fresh layout home, a sample layout, and raw file
    // bytes built field by field.
    public static class LayoutFiles
    {
        public static string Home { get { return GameFiles.DataFolder; } }

        // Removes every folder the layout plug-ins write under the home folder.
        public static void Reset()
        {
            foreach (string folder in new[] { "/Tables", ContentNames.Files.BuiltinAssetFolder, ContentNames.Files.ImageCacheFolder })
            {
                string path = Home + folder;
                if (Directory.Exists(path))
                    Directory.Delete(path, true);
                else if (File.Exists(path))
                    File.Delete(path);
            }
        }

        public static LayoutSerializer Sample(string name)
        {
            LayoutSerializer s = new LayoutSerializer(name, LayoutSerializer.Source2);
            s.infoText = "Two bumpers, one ramp";
            s.textureNumber = 7;
            s.skinIndex = 2;
            LayoutRecord a = new LayoutRecord("Bumper~3~12(Clone)", 0);
            a.variant = 1;
            a.position = new float[] { 1.5f, 0.0f, -3.25f };
            a.eulerAngles = new float[] { 0.0f, 22.5f, 0.0f };
            LayoutRecord b = new LayoutRecord("Ramp~5~2|1|0|-7|0|1|3", 9);
            b.position = new float[] { -4.0f, 0.5f, 11.0f };
            s.entries.Add(a);
            s.entries.Add(b);
            for (int i = 0; i < 30; i++)
                s.points.Add(i * 0.5f - 3.0f);
            s.thumbnail = new byte[] { 0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9 };
            return s;
        }

        // Raw layout bytes: name, info, texture, skin, count, then whatever follows.
        public static byte[] Bytes(string name, int count, Action<BinaryWriter> rest)
        {
            MemoryStream stream = new MemoryStream();
            BinaryWriter w = new BinaryWriter(stream, new System.Text.UTF8Encoding(false));
            w.Write(name);
            w.Write("");
            w.Write(1);
            w.Write(0);
            w.Write(count);
            if (rest != null)
                rest(w);
            w.Flush();
            return stream.ToArray();
        }

        public static void Points(BinaryWriter w)
        {
            for (int i = 0; i < 30; i++)
                w.Write(1.0f);
        }

        public static string Hex(byte[] bytes, int count)
        {
            return BitConverter.ToString(bytes, 0, Math.Min(count, bytes.Length));
        }

        public static string Path2(string name)
        {
            return new LayoutSerializer().directory2 + ContentNames.Files.LayoutPathSeparator + name + ContentNames.Files.LayoutExtension;
        }

        public static string Join(IEnumerable<string> items)
        {
            List<string> list = new List<string>(items);
            list.Sort(StringComparer.Ordinal);
            return string.Join(",", list.ToArray());
        }
    }
}
