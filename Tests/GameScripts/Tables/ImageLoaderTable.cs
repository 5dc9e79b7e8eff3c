using System;
using System.IO;
using System.Threading;
using QuarnEngine;
using QuarnGame;

namespace GameTables
{
    // The image loader without a server: offline start, the cache numbering, selections, list lines,
    // layout names, per-operation outcomes and an unusable cache folder.
    public static class ImageLoaderTable
    {
        static string Cache { get { return LayoutFiles.Home + ContentNames.Files.ImageCacheFolder; } }

        static ImageLoader Start()
        {
            Environment.SetEnvironmentVariable(GameSettings.ServerVariable, null);
            Environment.SetEnvironmentVariable(GameSettings.KeyVariable, null);
            GameSettings.Reload();
            ImageLoader loader = new GameObject("loader").AddComponent(typeof(ImageLoader)) as ImageLoader;
            Frames.Step(1);
            return loader;
        }

        static byte[] Jpeg()
        {
            Color[] pixels = new Color[64];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = new Color(i / 64f, 0.5f, 0.25f, 1);
            JpegEncoder encoder = new JpegEncoder(new JpegPixelSource(8, 8, pixels), 75);
            for (int i = 0; i < 10000 && !encoder.isDone; i++)
                Thread.Sleep(1);
            return encoder.GetBytes();
        }

        public static string Offline()
        {
            var rows = new Rows();
            LayoutFiles.Reset();
            ImageLoader loader = Start();
            rows.True("start without settings", "offline", loader.offline && !GameSettings.online);
            rows.True("start without settings", "count and list failed", loader.countFailed && loader.listFailed && loader.error);
            rows.True("start without settings", "no layout failure", !loader.layoutFailed && loader.layoutDone);
            rows.True("start without settings", "cache folder created", Directory.Exists(Cache));
            rows.Equal("empty cache", "highest number", -1, loader.highestNumber);

            IEnumeratorRun(loader.FetchLayout("Classic"));
            rows.True("layout fetch offline", "fails at once", loader.layoutFailed && !loader.layoutDone);
            loader.layoutFailed = false;
            loader.error = true;
            rows.True("giving up a layout", "marks the fetch", loader.layoutFailed);

            byte[] jpeg = Jpeg();
            foreach (string name in new[] { "tx010.jpg", "tx002.jpg", "tx004.jpg", "pv004.jpg", "txabc.jpg", "notes.txt" })
                File.WriteAllBytes(Cache + "/" + name, jpeg);
            loader.ListCachedFiles();
            rows.Equal("four cached images", "highest number", 3, loader.highestNumber);
            rows.Equal("four cached images", "names by number", "002 004 010 abc", string.Join(" ", loader.cachedNames));

            // Entry 0 is never used: number 1 is the first cached image.
            loader.SelectTexture(1);
            rows.True("texture 1", "loaded", loader.loaded && !loader.imageFailed && loader.texture);
            rows.Equal("texture 1", "file", "tx004.jpg", loader.fileName);
            rows.Equal("texture 1", "current number is the server's", 4, loader.currentNumber);
            loader.SelectPreview(1);
            rows.True("preview 1", "loaded", loader.loaded && loader.preview && loader.preview.width == 8);
            loader.SelectPreview(2);
            rows.True("preview 2 (no file)", "error, no image", loader.imageFailed && !loader.loaded && !loader.preview);
            foreach (int number in new[] { 4, 99, -1 })
            {
                loader.SelectTexture(number);
                rows.True("texture " + number + " (no entry)", "error, no image", loader.imageFailed && !loader.loaded && !loader.texture);
            }
            loader.SelectTexture(3);
            rows.True("texture 3 (name not a number)", "error", loader.imageFailed && !loader.texture);

            loader.layoutUrl = "https://games.test/layouts/";
            rows.Equal("layout address", "percent-encoded name", "https://games.test/layouts/Twin%20Ramps%20%C3%BC%231%3F%25"
                + ContentNames.Server.ServerLayoutSuffix, loader.LayoutAddress("Twin Ramps \u00fc#1?%"));

            loader.defaultPreview = new Texture2D(2, 2);
            loader.SelectPreview(0);
            rows.True("preview 0", "a copy of the default", loader.loaded && !loader.imageFailed && loader.preview
                && loader.preview != loader.defaultPreview);
            return rows.ToString();
        }

        static void IEnumeratorRun(System.Collections.IEnumerator routine)
        {
            while (routine.MoveNext()) { }
        }

        public static string Names()
        {
            var rows = new Rows();
            int[] numbers = { 7, 42, 123, 1000 };
            string[] texts = { "007", "042", "123", "1000" };
            for (int i = 0; i < numbers.Length; i++)
                rows.Equal("number " + numbers[i], "file digits", texts[i], ImageLoader.PaddedNumber(numbers[i]));

            string ext = ContentNames.Files.LayoutExtension;
            string reply = "Classic" + ext + "\tthe first table\r\n\nab\n../up" + ext + "\tbad\n" + ext + "\n  Twin Ramps" + ext + "  \n";
            int count;
            foreach (string text in new[] { "12", " 7\n", "-1" })
                rows.True("count reply '" + text.Trim() + "'", "read", ImageLoader.ParseCount(text, out count));
            foreach (string text in new[] { "", "12a", "1 2", "0x10", "99999999999", "<fail>", "1,000" })
                rows.True("count reply '" + text + "'", "refused", !ImageLoader.ParseCount(text, out count));

            rows.Equal("list lines", "usable", "Classic" + ext + "\tthe first table\r|  Twin Ramps" + ext + "  ",
                string.Join("|", ImageLoader.UsableLines(reply)));
            return rows.ToString();
        }

        public static string UnusableCache()
        {
            var rows = new Rows();
            LayoutFiles.Reset();
            File.WriteAllText(Cache, "a file where the cache folder should be");
            Frames.TakeLog();
            ImageLoader loader = Start();
            string log = Frames.TakeLog();
            rows.True("cache folder is a file", "reported", loader.cacheFailed && log.Contains(ContentNames.Errors.ImageCacheFailed));
            rows.Equal("cache folder is a file", "highest number", -1, loader.highestNumber);
            loader.SelectTexture(0);
            rows.True("cache folder is a file", "a selection errs", loader.imageFailed);
            LayoutFiles.Reset();
            return rows.ToString();
        }

        // One fuzz input, split at its first zero byte into a count reply and a list reply: neither
        // may throw, and every line kept must name a layout a read would accept.
        public static string FuzzReplies(byte[] data)
        {
            int split = Array.IndexOf(data, (byte)0);
            string count = System.Text.Encoding.UTF8.GetString(data, 0, split < 0 ? data.Length : split);
            string list = split < 0 ? "" : System.Text.Encoding.UTF8.GetString(data, split + 1, data.Length - split - 1);
            int number;
            if (ImageLoader.ParseCount(count, out number))
            {
                string digits = count.Trim().TrimStart('+', '-');
                foreach (char c in digits)
                    if (c < '0' || c > '9')
                        return "count '" + count + "' read as " + number;
            }
            foreach (string line in ImageLoader.UsableLines(list))
            {
                int cut = line.IndexOf(ContentNames.Server.ServerListFieldSeparator, StringComparison.Ordinal);
                string field = (cut >= 0 ? line.Substring(0, cut) : line).Trim();
                if (!LayoutSerializer.IsPlainName(field.Substring(0, field.Length - ContentNames.Files.LayoutExtension.Length)))
                    return "kept a line without a plain name: '" + line + "'";
            }
            return "";
        }
    }
}
