using System.IO;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

namespace GameTables
{
    // The layout editor's rules: grid, outline and snapping arithmetic, the palette, test play and
    // its shake, deletion, the save window's texts, save and load through the layout file, and the
    // snapping part's selection and variants.
    public static class EditorTable
    {
        // A small editor scene: camera, table root with its grid container and play-only child, the
        // parts' holder, ten fixed parts and a few inactive part models.
        sealed class Scene
        {
            public GameObject camera;
            public GameObject root;
            public Transform playOnly;
            public GameObject[] fixedParts = new GameObject[10];
            public TableEditor editor;

            public const int Bumper = 0;
            public const int Track = 1;
            public const int Snapping = 2;

            public Scene(bool withLoader = false)
            {
                camera = new GameObject(ContentNames.Levels.MainCamera);
                camera.AddComponent<Camera>();
                camera.tag = ContentNames.Levels.TagMainCamera;
                camera.transform.position = new Vector3(6, 20, -30);
                root = new GameObject(ContentNames.Objects.TableObjectName);
                new GameObject(ContentNames.Objects.GridContainerName).transform.parent = root.transform;
                playOnly = new GameObject(ContentNames.Objects.PlayOnlyName).transform;
                playOnly.parent = root.transform;
                playOnly.position = new Vector3(2, 0, 3);
                new GameObject(ContentNames.Catalog.PartsContainerName);
                for (int i = 0; i < 10; i++)
                {
                    fixedParts[i] = new GameObject("Fixed" + i);
                    fixedParts[i].tag = ContentNames.Catalog.TagFixedPart;
                    fixedParts[i].transform.position = new Vector3(0, 0, 20 + i);
                }

                GameObject editorObject = new GameObject(ContentNames.Objects.LayoutEditorName);
                if (withLoader)
                    editorObject.AddComponent<ImageLoader>().defaultPreview = new Texture2D(4, 8);
                editor = editorObject.AddComponent<TableEditor>();
                editor.tableRoot = root.transform;
                editor.partPrefabs = new GameObject[] { Model("Bumper", false), Model("TrackRamp", false), Model("FillCorner", true) };
                // Two skins, as the editor checks a loaded layout's skin against the ones it has.
                editor.partSkins = new Material[2];
                editor.gridCellPrefab = Model("Cell", false);
                editor.gridCellPrefab.AddComponent<BoxCollider>();
                editor.gridCellPrefab.AddComponent<SwitchablePart>();
                GameObject ball = Model("Ball", false);
                ball.tag = ContentNames.Levels.TagBall;
                editor.ballPrefab = ball;
                Frames.Step(1);
            }

            static GameObject Model(string name, bool snapping)
            {
                GameObject model = new GameObject(name);
                if (snapping)
                    model.AddComponent<SnappingPart>();
                model.active = false;
                return model;
            }
        }

        static Collider Collidable(string name, Vector3 at, int layer)
        {
            GameObject o = new GameObject(name);
            o.layer = layer;
            o.transform.position = at;
            return o.AddComponent<SphereCollider>();
        }

        static void Clean()
        {
            GameState.layoutChanged = false;
            GameState.isRunning = false;
            GameState.messageShown = false;
            GameState.capturingThumbnail = false;
            GameState.layoutList0 = GameState.layoutList1 = GameState.layoutList2 = null;
            LayoutFiles.Reset();
        }

        static bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude < 1e-3f; }

        public static string Arithmetic()
        {
            var rows = new Rows();
            int[][] cells = { new[] { -11, -23, 0 }, new[] { -11, -21, 1 }, new[] { -9, -23, 24 }, new[] { 11, 23, 287 } };
            foreach (int[] c in cells)
                rows.Equal("cell (" + c[0] + ", " + c[1] + ")", "index", c[2], TableEditor.GridIndex(c[0], c[1]));

            Vector3 top = SnappingPart.ClampToTable(new Vector3(0, 0, 30), 11);
            rows.True("drag to z 30", "on the top arc at z 23, got " + top, Near(top, new Vector3(0, 0, 23)));
            Vector3 bottom = SnappingPart.ClampToTable(new Vector3(0, 0, -25), 11);
            rows.True("drag to z -25", "radius 16 towards the pointer, got " + bottom, Near(bottom, new Vector3(-0.2735f, 0, -18.9835f)));
            Vector3 wide = SnappingPart.ClampToTable(new Vector3(14, 0, 0), 12);
            rows.True("band, wider bouncer", "x at the half width, got " + wide, Near(wide, new Vector3(12, 0, 0)));
            Vector3 inside = SnappingPart.ClampToTable(new Vector3(-1, 0, -19.5f), 11);
            rows.True("inside the bottom circle", "kept, got " + inside, Near(inside, new Vector3(-1, 0, -19.5f)));

            float[][] snaps = { new[] { 0.3f, 0 }, new[] { 0.7f, 1 }, new[] { 1.8f, 1 } };
            foreach (float[] s in snaps)
            {
                float remainder;
                rows.True("snap " + s[0], "gives " + s[1], Mathf.Abs(SnappingPart.SnapCoordinate(s[0], 13, out remainder) - s[1]) < 1e-4f);
            }
            float[][] groupSnaps = { new[] { 2.2f, 3 }, new[] { 1.9f, 1 }, new[] { 2.0f, 1 }, new[] { -3.4f, -3 } };
            foreach (float[] s in groupSnaps)
                rows.True("group snap " + s[0], "gives " + s[1], Mathf.Abs(PartPlacer.SnapGroupCoordinate(s[0], 13) - s[1]) < 1e-4f);

            rows.Equal("slider 2.9", "texture number", 2, TableEditor.TextureNumberOf(2.9f));
            rows.Equal("slider 0.99", "texture number", 0, TableEditor.TextureNumberOf(0.99f));

            char[] forbidden = ContentNames.EditorTexts.EditorForbiddenChars.ToCharArray();
            string pasted = "A" + ContentNames.Files.PartFieldSeparator + "b" + ContentNames.Files.PartVariantSeparator + "c" +
                            ContentNames.Server.ServerListFieldSeparator + "d" + ContentNames.Files.LayoutPathSeparator + "e" +
                            ContentNames.Prefs.FileFiller + "f g";
            rows.Equal("pasted separators", "all removed in one pass", "Abcdef g", TableEditor.StripForbidden(pasted, forbidden));
            rows.Equal("clean name", "kept", "My Table 2", TableEditor.StripForbidden("My Table 2", forbidden));

            string key = "k3y";
            rows.Equal("signature", "digest of name, extension, key",
                       HashUtility.Md5Hex("Loop" + ContentNames.Files.LayoutExtension + key), TableEditor.UploadSignature("Loop", key));
            rows.True("refusal", "exact reply", TableEditor.IsRefusal(ContentNames.Server.ServerUploadNameTaken));
            rows.True("refusal in other case", "counts as success", !TableEditor.IsRefusal(ContentNames.Server.ServerUploadNameTaken.ToUpperInvariant()));
            return rows.ToString();
        }

        public static string StartAndPalette()
        {
            Clean();
            var rows = new Rows();
            Scene scene = new Scene();
            TableEditor editor = scene.editor;

            Transform grid = scene.root.transform.Find(ContentNames.Objects.GridContainerName);
            rows.Equal("start", "grid cells", 288, grid.childCount);
            Transform last = scene.root.transform.Find(ContentNames.Objects.GridCellPath + "287");
            rows.True("start", "cell 287 at (11, 0, 23)", last != null && Near(last.position, new Vector3(11, 0, 23)));
            rows.True("start", "cell 24 at (-9, 0, -23)", Near(scene.root.transform.Find(ContentNames.Objects.GridCellPath + "24").position, new Vector3(-9, 0, -23)));
            rows.Equal("start", "play-only height", -1000.0f, scene.playOnly.position.y);
            rows.True("start", "fixed part 0 arranged", Near(scene.fixedParts[0].transform.position, new Vector3(-4, 0, -2)));
            rows.True("start", "fixed part 9 arranged", Near(scene.fixedParts[9].transform.position, new Vector3(4, 0, 2)));

            editor.PalettePressed(Scene.Bumper);
            editor.PalettePressed(Scene.Bumper);
            rows.Equal("palette held", "parts created", 1, editor.partCount);
            rows.Equal("palette held", "selection", 1, GameState.placedParts.length);
            GameObject created = (GameObject)GameState.placedParts[0];
            rows.Equal("palette held", "name", "Bumper(Clone)" + ContentNames.Files.PartFieldSeparator + "0" + ContentNames.Files.PartFieldSeparator + "1", created.name);
            rows.True("palette held", "beside the camera", Near(created.transform.position, new Vector3(2, 0, -30)));
            rows.True("palette held", "upload off", !editor.canUpload);
            GameState.layoutChanged = false;
            editor.PalettePressed(Scene.Snapping);
            rows.Equal("released, pressed again", "serial", 2, editor.partSerial);

            for (int n = 0; n < 19; n++)
                GameState.trackSlots[n] = true;
            editor.CreatePart(Scene.Track);
            rows.Equal("20th level", "claimed", 20, GameState.trackCounter);
            editor.CreatePart(Scene.Track);
            rows.Equal("21st track part", "no level claimed", 20, GameState.trackCounter);
            rows.Equal("21st track part", "still created", 4, editor.partCount);

            editor.ScrollPalette(-5000);
            rows.Equal("finger far left", "scroll at its end", 1560.0f, editor.paletteScroll.x);
            editor.ScrollPalette(30);
            rows.Equal("finger right", "scroll back", 1530.0f, editor.paletteScroll.x);
            editor.ScrollPalette(5000);
            rows.Equal("finger far right", "scroll at 0", 0.0f, editor.paletteScroll.x);
            Rect area = editor.PaletteTouchArea();
            rows.True("palette area", "starts right of the four tools", area.x == 30 + 4 * 60);
            Clean();
            return rows.ToString();
        }

        public static string DeleteAndTestPlay()
        {
            Clean();
            var rows = new Rows();
            Scene scene = new Scene();
            TableEditor editor = scene.editor;
            GameObject a = editor.CreatePart(Scene.Bumper);
            GameObject b = editor.CreatePart(Scene.Bumper);
            editor.CreatePart(Scene.Bumper);
            GameState.placedParts.Clear();
            GameState.placedParts.Add(a);
            GameState.editorPanelB = true;
            editor.KeysPressed(true, false);
            rows.Equal("Backspace in the save window", "selection kept", 1, GameState.placedParts.length);
            GameState.editorPanelB = false;
            GameState.placedParts.Clear();
            foreach (GameObject f in scene.fixedParts)
                GameState.placedParts.Add(f);
            GameState.placedParts.Add(a);
            GameState.placedParts.Add(b);
            editor.KeysPressed(true, false);
            Frames.Step(1);
            rows.Equal("delete with fixed parts", "count", 1, editor.partCount);
            rows.Equal("delete with fixed parts", "selection", 0, GameState.placedParts.length);
            rows.True("delete with fixed parts", "parts gone", a == null && b == null);
            rows.Equal("delete with fixed parts", "fixed parts kept", 10, GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart).Length);
            editor.PartRemoved();
            editor.PartRemoved();
            rows.Equal("more deletions than parts", "count", 0, editor.partCount);

            // A part that drops itself on the toolbar gives its place in the count back.
            GameObject c = editor.CreatePart(Scene.Snapping);
            c.GetComponent<SnappingPart>().followPointer = false;
            Frames.Step(1);
            c.GetComponent<SnappingPart>().Delete();
            Frames.Step(1);
            rows.True("toolbar drop", "part gone", c == null);
            rows.Equal("toolbar drop", "count", 0, editor.partCount);

            GameState.placedParts.Clear();
            GameState.placedParts.Add(editor.CreatePart(Scene.Bumper));
            editor.StartTestPlay();
            rows.True("test play", "running", GameState.isRunning);
            rows.True("test play", "ball at the plunger", editor.testBall != null && Near(editor.testBall.transform.position, new Vector3(11, 0, -17.6f)));
            rows.Equal("test play", "play-only object shown", 0.0f, scene.playOnly.position.y);
            rows.Equal("test play", "selection emptied", 0, GameState.placedParts.length);
            bool stopped = false;
            for (int i = 0; i < 90 && !stopped; i++)
                stopped = editor.ShakeStep(new Vector3(0, -1, 0));
            rows.True("resting device", "no shake", !stopped);
            rows.True("jolt", "a shake", editor.ShakeStep(new Vector3(1.6f, -1, 0.2f)));
            rows.True("threshold", "exactly 2.0 is a shake", TableEditor.IsShake(new Vector3(1, 1, 0)));
            rows.True("threshold", "just under is none", !TableEditor.IsShake(new Vector3(1, 0.999f, 0)));
            editor.StopTestPlay();
            GameState.placedParts.Add(a == null ? editor.CreatePart(Scene.Bumper) : a);
            editor.KeysPressed(false, true);
            rows.Equal("Escape", "selection let go", 0, GameState.placedParts.length);
            Frames.Step(1);
            rows.True("stopped", "not running", !GameState.isRunning);
            rows.Equal("stopped", "balls", 0, GameObject.FindGameObjectsWithTag(ContentNames.Levels.TagBall).Length);
            rows.Equal("stopped", "play-only object hidden", -1000.0f, scene.playOnly.position.y);
            Clean();
            return rows.ToString();
        }

        // A one-piece table part, made switched off so its guide is in place when it wakes: a guide
        // `reach` units ahead of it (along z) and a working piece of its own.
        static GameObject GuidedPart(string name, Vector3 at, float reach)
        {
            GameObject part = new GameObject(name);
            part.active = false;
            part.transform.position = at;
            GameObject guides = new GameObject(ContentNames.Catalog.PartGuidesName);
            guides.transform.parent = part.transform;
            GameObject guide = new GameObject(ContentNames.Catalog.PartGuidePrefix + "1");
            guide.transform.parent = guides.transform;
            guide.transform.localPosition = new Vector3(0, 0, reach);
            new GameObject("Kicker").transform.parent = part.transform;
            part.AddComponent<TablePart>();
            part.active = true;
            return part;
        }

        // Which parts the turn button turns, how a turned table part's outline follows it, and which
        // part a touch picks when its ray meets one of a part's pieces.
        public static string TurnsAndPicks()
        {
            Clean();
            var rows = new Rows();
            GameObject wall = GuidedPart("Wall~0~1", new Vector3(0, 0, 0), 2);
            GameObject track = new GameObject("Track~24~2");
            track.active = false;
            track.AddComponent<TablePart>().twoPiece = true;
            track.active = true;
            GameObject fill = new GameObject("CurveWallFill~25~3");
            fill.AddComponent<SnappingPart>();
            GameObject plain = new GameObject("Plain");
            rows.True("one-piece table part", "turns", TablePartCalls.Turns(wall));
            rows.True("snapping part", "turns", TablePartCalls.Turns(fill));
            rows.True("two-piece part", "does not turn", !TablePartCalls.Turns(track));
            rows.True("object without a part script", "does not turn", !TablePartCalls.Turns(plain));
            Frames.Step(1);

            TablePartCalls.Turn(wall, -90);
            TablePart walled = wall.GetComponent<TablePart>();
            rows.Equal("a quarter to the left", "angle", 270, (int)Mathf.Round(wall.transform.eulerAngles.y));
            // The guide ahead (+z) now lies to the left (-x): the outline turned with the part.
            rows.Equal("a quarter to the left", "min x offset", -2.0f, Mathf.Round(walled.extentOffsets[0] * 1000) / 1000);
            rows.Equal("a quarter to the left", "max z offset", 0.0f, Mathf.Round(walled.extentOffsets[2] * 1000) / 1000);
            Vector3 trackAt = track.transform.position;
            TablePartCalls.Turn(track, -90);
            rows.Equal("two-piece part", "angle kept", 0, (int)Mathf.Round(track.transform.eulerAngles.y));

            // Turned at the rail, a part whose guide would leave the table is kept on it.
            GameObject railed = GuidedPart("Wall~0~2", new Vector3(10, 0, 0), 3);
            TablePartCalls.Turn(railed, 90);
            rows.Equal("turned to point at the rail", "x kept 3 inside it", 8.0f, Mathf.Round(railed.transform.position.x * 1000) / 1000);
            rows.True("two-piece part", "not moved", (track.transform.position - trackAt).magnitude < 1e-4f);

            // A piece of the wall picks the wall; a part hung under it picks itself, not the wall.
            Transform kicker = wall.transform.Find("Kicker");
            rows.True("ray on a piece", "picks its part", TablePartCalls.Picks(kicker, wall.transform));
            rows.True("ray on the part", "picks it", TablePartCalls.Picks(wall.transform, wall.transform));
            fill.transform.parent = wall.transform;
            GameObject fillPiece = new GameObject("FillMesh");
            fillPiece.transform.parent = fill.transform;
            rows.True("ray on a hung part's piece", "picks the hung part", TablePartCalls.Picks(fillPiece.transform, fill.transform));
            rows.True("ray on a hung part's piece", "not the part it hangs under", !TablePartCalls.Picks(fillPiece.transform, wall.transform));
            rows.True("ray on another object", "picks nothing", !TablePartCalls.Picks(plain.transform, wall.transform));
            foreach (GameObject o in new[] { wall, track, fill, plain, railed })
                Object.Destroy(o);
            Frames.Step(1);
            Clean();
            return rows.ToString();
        }

        // Saved layouts are read back whole; a layout naming a model the editor lacks is not built.
        public static string SaveAndLoad()
        {
            Clean();
            var rows = new Rows();
            Scene scene = new Scene();
            TableEditor editor = scene.editor;
            GameObject bumper = editor.CreatePart(Scene.Bumper);
            bumper.transform.position = new Vector3(3, 0, 5);
            bumper.transform.eulerAngles = new Vector3(0, 45, 0);
            GameObject snapping = editor.CreatePart(Scene.Snapping);
            snapping.GetComponent<SnappingPart>().followPointer = false;
            snapping.transform.position = new Vector3(-5, 0, 9);
            Frames.Step(1);
            snapping.GetComponent<SnappingPart>().ApplyVariant();
            scene.fixedParts[3].transform.position = new Vector3(7, 0, 7);
            editor.infoText = "Two parts";
            GameState.skinIndex = 1;

            LayoutSerializer layout;
            rows.Equal("capture", "no failure", null, editor.CaptureLayout("Round_Trip", out layout));
            rows.Equal("capture", "write", null, TableEditor.WriteLayout(layout, new byte[] { 0xFF, 0xD8, 0xFF, 0xD9 }));
            rows.True("write", "file stored", File.Exists(layout.directory2 + "/Round_Trip" + ContentNames.Files.LayoutExtension));
            LayoutSerializer ignored;
            rows.True("capture a path", "refused", editor.CaptureLayout("../x", out ignored) != null);

            editor.NewTable();
            Frames.Step(1);
            rows.Equal("new table", "parts", 0, GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart).Length);
            editor.loadTab = LayoutSerializer.Source2;
            editor.StartCoroutine(editor.LoadLayout("Round_Trip"));
            Frames.Step(1);
            GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
            rows.Equal("loaded", "parts", 2, parts.Length);
            rows.Equal("loaded", "count", 2, editor.partCount);
            rows.Equal("loaded", "serial", 2, editor.partSerial);
            rows.Equal("loaded", "display name", "Round Trip", editor.layoutName);
            rows.Equal("loaded", "info text", "Two parts", editor.infoText);
            rows.Equal("loaded", "skin", 1, GameState.skinIndex);
            rows.True("loaded", "fixed part 3 back", Near(scene.fixedParts[3].transform.position, new Vector3(7, 0, 7)));
            foreach (GameObject part in parts)
            {
                SnappingPart s = part.GetComponent<SnappingPart>();
                if (s != null)
                {
                    rows.Equal("loaded snapping part", "variant", 1, s.variantIndex);
                    rows.True("loaded snapping part", "does not follow the pointer", !s.followPointer);
                }
                else
                {
                    rows.True("loaded bumper", "pose", Near(part.transform.position, new Vector3(3, 0, 5)) &&
                                                      Mathf.Abs(part.transform.eulerAngles.y - 45) < 1e-3f);
                }
            }
            rows.True("loaded", "upload waits", !editor.canUpload);
            Frames.Step(62);
            rows.True("2 s later", "upload on for an own layout", editor.canUpload);

            // Model 99 of a three-model editor: the table resets and the message names the layout.
            LayoutSerializer bad = new LayoutSerializer("Too_Far", LayoutSerializer.Source2);
            bad.entries.Add(Entry("Bumper(Clone)~0~3", 0));
            bad.entries.Add(Entry("Gate(Clone)~99~4", 0));
            for (int i = 0; i < 30; i++)
                bad.points.Add(0);
            bad.WriteSource2();
            editor.StartCoroutine(editor.LoadLayout("Too_Far"));
            Frames.Step(1);
            rows.True("model 99", "message shown", GameState.messageShown);
            rows.True("model 99", "names the layout", editor.messageText.Contains("Too Far"));
            rows.Equal("model 99", "table reset", 0, editor.partCount);
            rows.True("model 99", "no upload", !editor.canUpload);
            GameState.messageShown = false;

            // A missing own layout leaves the upload off.
            editor.canUpload = false;
            editor.StartCoroutine(editor.LoadLayout("Not_There"));
            Frames.Step(1);
            rows.True("missing own layout", "no upload", !editor.canUpload);
            Clean();
            return rows.ToString();
        }

        static LayoutRecord Entry(string name, int variant)
        {
            LayoutRecord entry = new LayoutRecord(name, 0);
            entry.variant = variant;
            return entry;
        }

        public static string EntriesAndSaveFailure()
        {
            Clean();
            var rows = new Rows();
            Scene scene = new Scene();
            TableEditor editor = scene.editor;
            editor.partSerial = 0;
            foreach (int serial in new[] { 3, 17, 9 })
                editor.BuildEntry(Entry("Bumper(Clone)~0~" + serial, 0), false);
            rows.Equal("serials 3, 17, 9", "highest kept", 17, editor.partSerial);
            editor.partSerial = 0;
            editor.BuildEntry(Entry("Bumper(Clone)~0~12" + ContentNames.Files.PartVariantSeparator + "1", 0), false);
            rows.Equal("serial with a variant, stored layout", "cut", 12, editor.partSerial);
            editor.partSerial = 0;
            editor.BuildEntry(Entry("Bumper(Clone)~0~12" + ContentNames.Files.PartVariantSeparator + "1", 0), true);
            rows.Equal("serial with a variant, built-in layout", "joined", 121, editor.partSerial);
            rows.True("name without a model", "refused", !editor.BuildEntry(Entry("Bumper", 0), false));
            rows.True("model not a number", "refused", !editor.BuildEntry(Entry("Bumper~x~1", 0), false));
            rows.True("model 3 of 3", "refused", !editor.BuildEntry(Entry("Bumper~3~1", 0), false));

            // The own folder is a file: the write fails, and the GUI, the camera and the flags return.
            string home = LayoutFiles.Home;
            Directory.CreateDirectory(home + "/Tables");
            if (Directory.Exists(home + ContentNames.Files.LayoutFolder2))
                Directory.Delete(home + ContentNames.Files.LayoutFolder2, true);
            File.WriteAllText(home + ContentNames.Files.LayoutFolder2, "in the way");
            Vector3 before = scene.camera.transform.position;
            editor.BeginSave();
            rows.True("saving", "GUI hidden", GameState.capturingThumbnail);
            rows.True("saving", "standard view", Near(scene.camera.transform.position, TableEditor.StandardViewPosition));
            LayoutSerializer layout;
            editor.CaptureLayout("Blocked", out layout);
            string failure = TableEditor.WriteLayout(layout, new byte[] { 1 });
            rows.True("unwritable folder", "failure reported", failure != null);
            editor.EndSave(failure);
            rows.True("unwritable folder", "GUI back", !GameState.capturingThumbnail);
            rows.True("unwritable folder", "camera back", Near(scene.camera.transform.position, before));
            rows.True("unwritable folder", "no upload", !editor.canUpload);
            rows.True("unwritable folder", "message shown", GameState.messageShown);
            File.Delete(home + ContentNames.Files.LayoutFolder2);
            Clean();
            return rows.ToString();
        }

        public static string PartsAndGroups()
        {
            Clean();
            var rows = new Rows();
            Scene scene = new Scene();
            TableEditor editor = scene.editor;
            SnappingPart first = editor.CreatePart(Scene.Snapping).GetComponent<SnappingPart>();
            SnappingPart second = editor.CreatePart(Scene.Snapping).GetComponent<SnappingPart>();
            first.followPointer = second.followPointer = false;
            GameState.placedParts.Clear();
            Frames.Step(1);
            rows.True("out of the selection", "deselected by its update", !first.selected && !second.selected);

            first.Select(false);
            second.Select(false);
            rows.Equal("pointer-down without Shift", "only the new part", 1, GameState.placedParts.length);
            Frames.Step(1);
            rows.True("replaced in the selection", "deselected", !first.selected);
            first.Select(true);
            rows.Equal("pointer-down with Shift", "added", 2, GameState.placedParts.length);
            second.Select(true);
            rows.Equal("Shift on a selected part", "taken out", 1, GameState.placedParts.length);
            rows.True("Shift on a selected part", "deselected", !second.selected);

            string variants = "";
            for (int i = 0; i < 4; i++)
            {
                first.ApplyVariant();
                variants += first.variantIndex;
            }
            rows.Equal("variants", "alternate", "1010", variants);

            // Attaching: the nearest other part on the parts' layer becomes the parent; objects on
            // other layers and the part's own pieces never do, and Shift keeps the parent it has.
            Collider near = Collidable("Near", new Vector3(1.5f, 0, 10), SnappingPart.PartLayer);
            Collider nearer = Collidable("Nearer", new Vector3(-1.2f, 0, 10), SnappingPart.PartLayer);
            Collider equal = Collidable("Equal", new Vector3(1.2f, 0, 10), SnappingPart.PartLayer);
            Collider other = Collidable("Elsewhere", new Vector3(0.5f, 0, 10), 0);
            Collider piece = Collidable("Piece", new Vector3(0, 0, 10.2f), SnappingPart.PartLayer);
            piece.transform.parent = first.transform;
            first.transform.position = new Vector3(0, 0, 10);
            Collider[] found = { piece, other, near, nearer, equal };
            first.Attach(found, true);
            rows.True("attach with Shift", "parent kept", first.transform.parent != nearer.transform);
            first.Attach(found, false);
            rows.True("attach", "nearest part is the parent", first.transform.parent == nearer.transform);
            rows.True("attach, equal distances", "the first found stays", first.nearest == nearer.transform);
            first.transform.parent = null;
            first.Attach(new Collider[] { piece, other }, false);
            rows.True("only another layer and its own piece", "back to the holder",
                      first.transform.parent != null && first.transform.parent.name == ContentNames.Catalog.PartsContainerName);
            first.transform.parent = null;
            first.Attach(new Collider[0], false);
            rows.True("nothing near", "parent unchanged", first.transform.parent == null);

            // The group: the placer jumps to (1, 0, 1); a part 3 left of it keeps x at -8 or above.
            GameObject placerObject = new GameObject(ContentNames.Objects.PartPlacerName);
            PartPlacer placer = placerObject.AddComponent<PartPlacer>();
            first.transform.position = new Vector3(-2, 0, 1);
            second.transform.position = new Vector3(4, 0, 1);
            ScriptArray group = new ScriptArray();
            group.Add(first.gameObject);
            group.Add(second.gameObject);
            placer.FormGroup(group, 2);
            rows.True("group formed", "placer home", Near(placerObject.transform.position, new Vector3(1, 0, 1)));
            rows.True("group formed", "parts under it", first.transform.parent == placerObject.transform);
            rows.Equal("group formed", "min x offset", -3.0f, placer.minX);
            placer.DragGroup(new Vector3(-20, 0, 0), false);
            rows.True("dragged far left", "placer x -8, got " + placerObject.transform.position,
                      Mathf.Abs(placerObject.transform.position.x + 8) < 1e-4f);
            rows.True("dragged far left", "part at the edge", Mathf.Abs(first.transform.position.x + 11) < 1e-4f);
            placer.DragGroup(new Vector3(2.2f, 0, 0.2f), true);
            rows.True("grid key", "snapped to (3, 0, 1), got " + placerObject.transform.position,
                      Near(placerObject.transform.position, new Vector3(3, 0, 1)));

            // Highlights: a part made from the palette and a loaded one get a copy of the fixed
            // part's; a highlight is drawn exactly while its part is selected, a fixed part's too.
            GameObject fixedHighlight = new GameObject(ContentNames.Catalog.PartHighlightName);
            fixedHighlight.AddComponent<MeshRenderer>();
            fixedHighlight.transform.parent = scene.fixedParts[0].transform;
            editor.FindHighlightTemplate();
            GameObject made = editor.CreatePart(Scene.Bumper);
            Transform mark = made.transform.Find(ContentNames.Catalog.PartHighlightName);
            rows.True("part from the palette", "has a highlight", mark != null);
            Renderer fixedMark = scene.fixedParts[0].transform.Find(ContentNames.Catalog.PartHighlightName).GetComponent<Renderer>();
            editor.ShowHighlights();
            rows.True("part from the palette", "shown while selected", mark != null && mark.GetComponent<Renderer>().enabled);
            rows.True("fixed part not selected", "hidden", !fixedMark.enabled);
            GameState.placedParts.Clear();
            GameState.placedParts.Add(scene.fixedParts[0]);
            editor.ShowHighlights();
            rows.True("another part selected", "first hidden", mark != null && !mark.GetComponent<Renderer>().enabled);
            rows.True("fixed part selected", "shown", fixedMark.enabled);
            int before = made.transform.childCount;
            editor.AddHighlight(made);
            rows.Equal("highlight added twice", "one copy", before, made.transform.childCount);
            int kept = editor.highlightParts.Count;
            Object.DestroyImmediate(made);
            editor.ShowHighlights();
            rows.Equal("part deleted", "its highlight forgotten", kept - 1, editor.highlightParts.Count);
            Clean();
            return rows.ToString();
        }
   
        public static string TexturesAndLists()
        {
            Clean();
            var rows = new Rows();
            Scene scene = new Scene(true);
            TableEditor editor = scene.editor;
            editor.StepTexture(-1, 2);
            rows.Equal("previous at 0", "stays", 0, editor.textureNumber);
            editor.StepTexture(1, 2);
            editor.StepTexture(1, 2);
            editor.StepTexture(1, 2);
            rows.Equal("next past the highest", "stops", 2, editor.textureNumber);
            rows.Equal("next past the highest", "slider follows", 2.0f, editor.sliderValue);

            // Picture 0 takes the playfield's picture away at once, with no rebuild.
            GameObject field = new GameObject("Playfield Picture");
            editor.playfieldTexture = field.AddComponent<PlayfieldTexture>();
            editor.sliderValue = 0.4f;
            editor.imageLoader.currentNumber = 3;
            editor.StartCoroutine(editor.ApplyTexture());
            rows.Equal("picture 0", "loader's number", 0, editor.imageLoader.currentNumber);
            rows.True("picture 0", "no rebuild", !GameState.playfieldTextureReady);
            rows.True("picture 0", "not busy", !GameState.textureBusy);

            string[] lines = { "  Loop_One.layt \tby someone", "abc", "x.layt", "../up.layt\tx", "Two.layt" };
            string[] names = TableEditor.OnlineNames(lines);
            rows.Equal("online list", "names", "Loop One|x|Two", string.Join("|", names));
            rows.Equal("no online list", "names", 0, TableEditor.OnlineNames(null).Length);
            Clean();
            return rows.ToString();
        }
    }
}
