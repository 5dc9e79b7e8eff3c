using System;
using System.Collections.Generic;
using System.IO;
using QuarnGame;

namespace GameTables
{
    // The layout file: its exact bytes, damaged files, interrupted saves, names that would leave the
    // layout folder, the folder listing and the first-run install.
    public static class LayoutFileTable
    {
        public static string Format()
        {
            var rows = new Rows();
            LayoutFiles.Reset();

            LayoutSerializer s = new LayoutSerializer("A", LayoutSerializer.Source2);
            byte[] bytes = s.Encode();
            rows.Equal("empty info", "first bytes", "01-41-00", LayoutFiles.Hex(bytes, 3));
            rows.Equal("texture never set", "texture field", "FF-FF-FF-FF", BitConverter.ToString(bytes, 3, 4));
            rows.Equal("nothing captured", "length (30 zero points, thumbnail length 0)", 3 + 12 + 120 + 4, bytes.Length);
            s.sourceBytes = bytes;
            rows.True("nothing captured", "reads back", s.ReadBytes());
            rows.Equal("texture never set", "texture read", 0, s.textureNumber);
            rows.Equal("nothing captured", "points read", 30, s.points.Count);
            rows.Equal("nothing captured", "thumbnail read", 0, s.thumbnail.Length);

            string longName = new string('n', 200);
            rows.Equal("200-byte name", "length prefix", "C8-01", LayoutFiles.Hex(new LayoutSerializer(longName, 2).Encode(), 2));

            LayoutSerializer sample = LayoutFiles.Sample("Round trip");
            sample.WriteSource2();
            LayoutSerializer read = new LayoutSerializer("Round trip", LayoutSerializer.Source2);
            rows.True("round trip", "reads", read.ReadSource2());
            rows.Equal("round trip", "info", sample.infoText, read.infoText);
            rows.Equal("round trip", "texture", 7, read.textureNumber);
            rows.Equal("round trip", "skin", 2, read.skinIndex);
            rows.Equal("round trip", "thumbnail", LayoutFiles.Hex(sample.thumbnail, 99), LayoutFiles.Hex(read.thumbnail, 99));
            rows.Equal("round trip", "thumbnail length", 6, read.thumbnailLength);
            rows.Equal("round trip", "point 9", sample.GetPoints()[9], read.GetPoints()[9]);
            LayoutRecord[] entries = read.GetEntries();
            rows.Equal("round trip", "entries", 2, entries.Length);
            if (entries.Length == 2)
            {
                rows.Equal("round trip", "copy marker dropped", "Bumper~3~12", entries[0].objectName);
                rows.Equal("round trip", "second name", "Ramp~5~2|1|0|-7|0|1|3", entries[1].objectName);
                rows.Equal("round trip", "reserved", 9, entries[1].reserved);
                rows.Equal("round trip", "variant", 1, entries[0].variant);
                rows.Equal("round trip", "position z", -3.25f, entries[0].position[2]);
                rows.Equal("round trip", "angle y", 22.5f, entries[0].eulerAngles[1]);
            }

            LayoutSerializer eleven = LayoutFiles.Sample("Eleven");
            eleven.entries.Clear();
            for (int i = 0; i < 3; i++)
                eleven.points.Add(99.0f);
            LayoutSerializer ten = LayoutFiles.Sample("Eleven");
            ten.entries.Clear();
            rows.Equal("eleven points", "file", LayoutFiles.Hex(ten.Encode(), 9999), LayoutFiles.Hex(eleven.Encode(), 9999));
            eleven.sourceBytes = eleven.Encode();
            rows.True("no entries", "reads", eleven.ReadBytes());
            rows.Equal("no entries", "points", 10, eleven.GetPoints().Length);
            rows.Equal("no entries", "thumbnail", 6, eleven.thumbnail.Length);

            byte[] shortThumbnail = LayoutFiles.Bytes("S", 0, w => { LayoutFiles.Points(w); w.Write(10); w.Write(new byte[] { 7, 8, 9 }); });
            LayoutSerializer shortRead = new LayoutSerializer("S", shortThumbnail);
            rows.True("short thumbnail", "reads", shortRead.ReadBytes());
            rows.Equal("short thumbnail", "bytes there", "07-08-09", LayoutFiles.Hex(shortRead.thumbnail, 99));

            // A failed read must not leave the previous layout's entries behind.
            read.layoutName = "Another name";
            File.Copy(LayoutFiles.Path2("Round trip"), LayoutFiles.Path2("Another name"));
            rows.True("read after a failed one", "mismatch fails", !read.ReadSource2());
            rows.Equal("read after a failed one", "entries", 0, read.entries.Count);
            rows.Equal("read after a failed one", "points", 0, read.points.Count);
            rows.True("mismatch", "logged", Frames.TakeLog().Contains(ContentNames.Errors.LayoutNameMismatch));
            return rows.ToString();
        }

        struct Damage
        {
            public string name;
            public byte[] bytes;
            public string logged;
        }

        static Damage Row(string name, byte[] bytes, string logged)
        {
            Damage d;
            d.name = name;
            d.bytes = bytes;
            d.logged = logged;
            return d;
        }

        public static string Damaged()
        {
            var rows = new Rows();
            Frames.TakeLog();
            byte[] good = LayoutFiles.Sample("D").Encode();
            int thumbnailStart = good.Length - 6;
            var cases = new List<Damage>
            {
                Row("six-byte length", new byte[] { 0x81, 0x80, 0x80, 0x80, 0x80, 0x00 }, "five"),
                Row("negative string length", new byte[] { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x41 }, "Negative"),
                Row("negative thumbnail length", LayoutFiles.Bytes("D", 0, w => { LayoutFiles.Points(w); w.Write(-1); }), "Negative"),
                Row("entry count near 2^31 behind 40 bytes", LayoutFiles.Bytes("D", int.MaxValue, w => w.Write(new byte[40])), "end"),
                Row("name length near 2^31 behind 40 bytes",
                    Concat(new byte[] { 0xFE, 0xFF, 0xFF, 0xFF, 0x07 }, new byte[40]), "ends inside a string"),
                Row("mismatch", LayoutFiles.Sample("E").Encode(), ContentNames.Errors.LayoutNameMismatch),
            };
            // Every cut before the thumbnail's bytes loses a field the layout needs.
            for (int cut = 0; cut < thumbnailStart; cut++)
            {
                byte[] part = new byte[cut];
                Array.Copy(good, part, cut);
                cases.Add(Row("cut at " + cut, part, ""));
            }

            foreach (Damage d in cases)
            {
                LayoutSerializer s = new LayoutSerializer("D", d.bytes);
                long before = GC.GetTotalMemory(true);
                bool ok = s.ReadBytes();
                long grown = GC.GetTotalMemory(false) - before;
                rows.True(d.name, "read answers false", !ok);
                rows.True(d.name, "allocation bounded (" + grown + " bytes)", grown < 4 << 20);
                string log = Frames.TakeLog();
                rows.True(d.name, "one line naming the fault, got '" + log + "'", log.Length > 0 && log.Contains(d.logged)
                    && log.IndexOf('\n') == log.Length - 1);
            }

            // A thumbnail length far beyond the data reads the bytes that are there, and no more.
            LayoutSerializer big = new LayoutSerializer("D", LayoutFiles.Bytes("D", 0, w => { LayoutFiles.Points(w); w.Write(int.MaxValue - 1); w.Write(new byte[40]); }));
            rows.True("thumbnail length near 2^31 behind 40 bytes", "reads", big.ReadBytes());
            rows.Equal("thumbnail length near 2^31 behind 40 bytes", "thumbnail", 40, big.thumbnail == null ? -1 : big.thumbnail.Length);

            LayoutSerializer none = new LayoutSerializer("D", LayoutSerializer.Source1);
            rows.True("no bytes", "answers false", !none.ReadBytes());
            rows.True("no bytes", "logged", Frames.TakeLog().Length > 0);
            return rows.ToString();
        }

        static byte[] Concat(byte[] a, byte[] b)
        {
            byte[] c = new byte[a.Length + b.Length];
            a.CopyTo(c, 0);
            b.CopyTo(c, a.Length);
            return c;
        }

        // A save killed part way leaves its temporary file at any length; the layout must still read
        // as the old one, the listing must not show the leftover, and the next save must succeed.
        public static string KilledSave()
        {
            var rows = new Rows();
            LayoutFiles.Reset();
            LayoutSerializer old = LayoutFiles.Sample("Saved");
            old.infoText = "old";
            old.WriteSource2();
            LayoutSerializer next = LayoutFiles.Sample("Saved");
            next.infoText = "new and longer";
            byte[] newBytes = next.Encode();
            string path = LayoutFiles.Path2("Saved");
            string temp = AtomicFile.TempPathFor(path);
            Random random = new Random(54);
            for (int i = 0; i < 100; i++)
            {
                int cut = random.Next(newBytes.Length + 1);
                using (FileStream f = new FileStream(temp, FileMode.Create))
                    f.Write(newBytes, 0, cut);
                LayoutSerializer read = new LayoutSerializer("Saved", 2);
                string row = "killed after " + cut + " bytes";
                if (!read.ReadSource2() || read.infoText != "old")
                    rows.Fail(row, "the old layout no longer reads");
                rows.Equal(row, "listing", "Saved", LayoutFiles.Join(new LayoutDirectory().ListSource2()));
            }
            // The save replaces the file instead of rewriting it in place: a reader that opened the
            // old file before the save still reads the old file whole.
            byte[] oldBytes = File.ReadAllBytes(path);
            byte[] held = new byte[oldBytes.Length + 64];
            int heldLength;
            using (FileStream reader = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete))
            {
                next.WriteSource2();
                heldLength = reader.Read(held, 0, held.Length);
            }
            rows.Equal("save while the old file is open", "old bytes", LayoutFiles.Hex(oldBytes, 9999), LayoutFiles.Hex(held, heldLength));
            LayoutSerializer after = new LayoutSerializer("Saved", 2);
            rows.True("save after the kills", "reads the new layout", after.ReadSource2() && after.infoText == "new and longer");
            rows.True("save after the kills", "leftover gone", !File.Exists(temp));
            return rows.ToString();
        }

        // Names that reach outside the folder, or cannot be one file name, are refused everywhere a
        // path is built.
        public static string PlainNames()
        {
            var rows = new Rows();
            LayoutFiles.Reset();
            Frames.TakeLog();
            string[] refused = { "../escape", "a/b", "a\\b", ".", "..", "", null, "tab\there", new string('x', 201),
                new string('\u00fc', 101) };
            foreach (string name in refused)
            {
                string row = name == null ? "null" : "'" + (name.Length > 12 ? name.Substring(0, 12) + "..." : name) + "'";
                rows.True(row, "rule refuses", !LayoutSerializer.IsPlainName(name));
                LayoutSerializer s = LayoutFiles.Sample("x");
                s.layoutName = name;
                rows.True(row, "read answers false", !s.ReadSource2());
                rows.True(row, "read logged", Frames.TakeLog().Contains(ContentNames.Errors.LayoutNotPlainName));
                rows.True(row, "exists answers false", !s.ExistsSource1());
                Frames.TakeLog();
                bool threw = false;
                try { s.WriteSource2(); }
                catch (ArgumentException) { threw = true; }
                rows.True(row, "write refused", threw);
            }
            rows.True("../escape", "nothing written beside the folder", !File.Exists(LayoutFiles.Home + "/Tables/escape" + ContentNames.Files.LayoutExtension));
            string[] accepted = { "a", "Table 1", new string('x', 200), new string('\u00fc', 100), "..x", "a.b" };
            foreach (string name in accepted)
            {
                LayoutSerializer s = LayoutFiles.Sample(name);
                s.WriteSource2();
                rows.True("'" + name.Substring(0, Math.Min(12, name.Length)) + "'", "written and read back",
                    new LayoutSerializer(name, 2).ReadSource2());
            }
            return rows.ToString();
        }

        public static string Listing()
        {
            var rows = new Rows();
            LayoutFiles.Reset();
            Frames.TakeLog();
            LayoutDirectory directory = new LayoutDirectory();
            rows.Equal("no folder", "names", "", LayoutFiles.Join(directory.ListSource1()));
            rows.True("no folder", "created", Directory.Exists(directory.serializer.directory1));

            string d = new LayoutSerializer().directory2 + "/";
            Directory.CreateDirectory(d + "sub");
            string ext = ContentNames.Files.LayoutExtension;
            foreach (string file in new[] { "plain" + ext, "a" + ext + ".b" + ext, "my table" + ext, "b c" + ext, "b_c" + ext,
                "sub/hidden" + ext, "notes.txt", ".x" + ext + ContentNames.Files.LayoutTempSuffix })
                File.WriteAllBytes(d + file, new byte[] { 1 });

            rows.Equal("first listing", "names", "a,b c,b_c,my table,plain", LayoutFiles.Join(directory.ListSource2()));
            rows.True("rename", "file renamed", File.Exists(d + "my_table" + ext) && !File.Exists(d + "my table" + ext));
            rows.True("collision", "both files kept", File.Exists(d + "b c" + ext) && File.Exists(d + "b_c" + ext));
            rows.True("collision", "logged", Frames.TakeLog().Contains("b c"));
            rows.Equal("next listing", "names", "a,b c,b_c,my_table,plain", LayoutFiles.Join(directory.ListSource2()));
            return rows.ToString();
        }

        static KeyValuePair<string, byte[]>[] Files(params string[] names)
        {
            var files = new KeyValuePair<string, byte[]>[names.Length];
            for (int i = 0; i < names.Length; i++)
                files[i] = new KeyValuePair<string, byte[]>(names[i], System.Text.Encoding.UTF8.GetBytes("shipped " + names[i]));
            return files;
        }

        public static string Install()
        {
            var rows = new Rows();
            LayoutFiles.Reset();
            Frames.TakeLog();
            LayoutSerializer dirs = new LayoutSerializer();
            string assets = LayoutFiles.Home + ContentNames.Files.BuiltinAssetFolder + "/";
            var a = Files("skinA", "musicA");
            var b = Files("skinB", "musicB");
            var layouts = Files("Classic", "Twin Ramps");
            string[] paths = { assets + "skinA.bytes", assets + "skinB.bytes", assets + "musicB.bytes",
                dirs.directory0 + "/Classic" + ContentNames.Files.LayoutExtension, dirs.directory0 + "/Twin Ramps" + ContentNames.Files.LayoutExtension };

            // A leftover of an interrupted first run does not stop the file being installed.
            Directory.CreateDirectory(dirs.directory0);
            File.WriteAllBytes(AtomicFile.TempPathFor(paths[3]), new byte[] { 1, 2 });
            rows.True("first run", "succeeds", BuiltinLayoutLoader.Install(a, b, layouts));
            foreach (string path in paths)
                rows.True("first run", Path.GetFileName(path) + " written", File.Exists(path) && File.ReadAllText(path).StartsWith("shipped"));
            rows.True("first run", "folders of sources 1 and 2", Directory.Exists(dirs.directory1) && Directory.Exists(dirs.directory2));

            // Every file now holds something else: a second run that wrote anything would show.
            foreach (string path in paths)
                File.WriteAllText(path, "player's");
            rows.True("second run", "succeeds", BuiltinLayoutLoader.Install(a, b, layouts));
            foreach (string path in paths)
                rows.Equal("second run", Path.GetFileName(path), "player's", File.ReadAllText(path));

            // An unwritable layout folder: logged, reported, and the rest still installed.
            LayoutFiles.Reset();
            Directory.CreateDirectory(LayoutFiles.Home + "/Tables");
            File.WriteAllText(dirs.directory0, "a file where the folder should be");
            Frames.TakeLog();
            rows.True("failed install", "reported", !BuiltinLayoutLoader.Install(a, b, layouts));
            rows.True("failed install", "logged", Frames.TakeLog().Contains("not fully installed"));
            rows.True("failed install", "assets still installed", File.Exists(paths[0]));
            rows.True("failed install", "source-2 folder still made", Directory.Exists(dirs.directory2));

            LayoutFiles.Reset();
            rows.True("second set too short", "reported", !BuiltinLayoutLoader.Install(a, Files("skinB"), layouts));
            rows.True("second set too short", "layouts still installed", File.Exists(paths[3]));
            Frames.TakeLog();
            return rows.ToString();
        }

        // One fuzz input: the bytes are read as a layout under the name they begin with (so that
        // reads get past the name check), and a layout that reads must write and read back the same.
        // Returns what went wrong, "" when nothing did.
        // Files in the old places under the home folder move to the data folder once; a file
        // already there is never replaced, and what is not the game's stays where it is.
        public static string MoveOldFiles()
        {
            var rows = new Rows();
            string root = Path.Combine(Path.GetTempPath(), "quarn-move-" + Guid.NewGuid().ToString("N"));
            string oldRoot = root + "/home", newRoot = root + "/data";
            try
            {
                string mine = ContentNames.Files.LayoutFolder2 + "/";
                string cache = ContentNames.Files.ImageCacheFolder + "/";
                // name under a root, what the old place holds, what the new place holds (null: nothing)
                string[,] files = {
                    { mine + "Moved.layt", "old table", null },
                    { mine + "Kept.layt", "old copy", "newer table" },
                    { cache + "tx001", "image", null },
                    { "/Music/tracks.txt", "the user's own list", null },
                };
                for (int i = 0; i < files.GetLength(0); i++)
                    for (int side = 1; side <= 2; side++)
                        if (files[i, side] != null)
                        {
                            string path = (side == 1 ? oldRoot : newRoot) + files[i, 0];
                            Directory.CreateDirectory(Path.GetDirectoryName(path));
                            File.WriteAllText(path, files[i, side]);
                        }

                for (int run = 1; run <= 2; run++)
                {
                    GameFiles.MoveOldFiles(oldRoot, newRoot);
                    string row = "run " + run;
                    rows.Equal(row, "moved table", "old table", File.ReadAllText(newRoot + mine + "Moved.layt"));
                    rows.Equal(row, "moved table gone from the old place", false, File.Exists(oldRoot + mine + "Moved.layt"));
                    rows.Equal(row, "table at the new place", "newer table", File.ReadAllText(newRoot + mine + "Kept.layt"));
                    rows.Equal(row, "its old copy left alone", "old copy", File.ReadAllText(oldRoot + mine + "Kept.layt"));
                    rows.Equal(row, "cached image", "image", File.ReadAllText(newRoot + cache + "tx001"));
                    rows.Equal(row, "emptied old folder", false, Directory.Exists(oldRoot + cache));
                    rows.Equal(row, "the user's file", "the user's own list", File.ReadAllText(oldRoot + "/Music/tracks.txt"));
                    rows.Equal(row, "nothing else taken", false, Directory.Exists(newRoot + "/Music"));
                }
            }
            finally
            {
                if (Directory.Exists(root))
                    Directory.Delete(root, true);
            }
            return rows.ToString();
        }

        public static string FuzzRead(byte[] data)
        {
            // The name the file claims, decoded here with the same bound as the reader: the class
            // library's own string reader sizes its buffer from the length prefix before reading.
            string name = "";
            int length = 0, shift = 0, at = 0;
            while (at < data.Length && at < 5)
            {
                byte b = data[at++];
                length |= (b & 0x7F) << shift;
                shift += 7;
                if ((b & 0x80) == 0)
                {
                    if (length >= 0 && length <= data.Length - at)
                        name = new System.Text.UTF8Encoding(false, false).GetString(data, at, length);
                    break;
                }
            }
            LayoutSerializer s = new LayoutSerializer(name, data);
            if (!s.ReadBytes())
                return "";
            if (s.points.Count != 30 || s.thumbnail == null || s.thumbnail.Length > data.Length)
                return "a read layout lacks its points or thumbnail";
            int entries = s.entries.Count;
            LayoutSerializer again = new LayoutSerializer(name, s.Encode());
            if (!again.ReadBytes() || again.entries.Count != entries || again.infoText != s.infoText)
                return "a read layout does not read back after writing";
            return "";
        }
    }
}
