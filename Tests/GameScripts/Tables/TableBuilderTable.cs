using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The table builder on a small play table: a layout of the player's own source is built part by
    // part, merged into three objects and started; the ball cycle counts balls off the spares.
    public static class TableBuilderTable
    {
        const int Second = 30;

        sealed class Table
        {
            public GameObject root;
            public TableBuilder builder;
            public readonly List<Object> made = new List<Object>();

            public void Destroy()
            {
                foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
                    Object.DestroyImmediate(part);
                foreach (Object o in made)
                    if (o != null)
                        Object.DestroyImmediate(o);
                if (builder != null && builder.spareBalls != null)
                    foreach (object spare in builder.spareBalls)
                        if (spare as Object != null)
                            Object.DestroyImmediate((Object)spare);
                if (builder != null && builder.ball != null)
                    Object.DestroyImmediate(builder.ball);
                Object.DestroyImmediate(root);
            }
        }

        static Mesh Triangle(Table table)
        {
            return Triangles(table, 1);
        }

        static Mesh Triangles(Table table, int count)
        {
            Vector3[] vertices = new Vector3[3 * count];
            int[] indices = new int[3 * count];
            for (int i = 0; i < count; i++)
            {
                vertices[3 * i] = new Vector3(i, 0, 0);
                vertices[3 * i + 1] = new Vector3(i + 1, 0, 0);
                vertices[3 * i + 2] = new Vector3(i, 0, 1);
                for (int k = 0; k < 3; k++)
                    indices[3 * i + k] = 3 * i + k;
            }
            Mesh mesh = new Mesh();
            mesh.vertices = vertices;
            mesh.triangles = indices;
            table.made.Add(mesh);
            return mesh;
        }

        static GameObject Drawn(string name, Transform parent, Table table)
        {
            GameObject o = new GameObject(name);
            o.transform.parent = parent;
            o.AddComponent<MeshFilter>().sharedMesh = Triangle(table);
            o.AddComponent<MeshRenderer>();
            return o;
        }

        // A switched-off model, as prefabs are stored.
        static GameObject Model(string name, Table table)
        {
            GameObject o = new GameObject(name);
            o.active = false;
            table.made.Add(o);
            return o;
        }

        static GameObject PartModel(string name, bool body, bool fill, Table table)
        {
            GameObject o = Model(name, table);
            o.tag = ContentNames.Catalog.TagPart;
            o.AddComponent<TablePart>();
            if (body)
                Drawn(ContentNames.Catalog.PartBodyChild, o.transform, table);
            if (fill)
                Drawn(ContentNames.Catalog.PartFillChild, o.transform, table);
            return o;
        }

        // Models: 0 a wall (body), 1 a piece with both a body and a fill, 2 a post (neither).
        static Table Build(string fileName, string[] entryNames, int cellTriangles = 1)
        {
            LayoutSerializer layout = new LayoutSerializer(fileName, LayoutSerializer.Source2);
            for (int i = 0; i < entryNames.Length; i++)
            {
                LayoutRecord entry = new LayoutRecord(entryNames[i], 0);
                entry.position = new float[] { -6 + 2 * i, 0, 4 };
                layout.entries.Add(entry);
            }
            for (int i = 0; i < 30; i++)
                layout.points.Add(i % 3 == 0 ? i / 3 : 0);
            layout.WriteSource2();

            Table table = new Table();
            table.root = new GameObject(ContentNames.Objects.TableObjectName);
            new GameObject(ContentNames.Objects.GridContainerName).transform.parent = table.root.transform;
            Drawn(ContentNames.Catalog.PlayfieldBaseName, table.root.transform, table);
            for (int i = 0; i < 10; i++)
            {
                GameObject point = new GameObject("Fixed" + i);
                point.tag = ContentNames.Catalog.TagFixedPart;
                point.transform.parent = table.root.transform;
            }
            // One skin; its materials may stay empty here.
            TableController controller = table.root.AddComponent<TableController>();
            controller.skinMaterials = new Material[1];
            GameObject cell = Model("Cell", table);
            cell.AddComponent<MeshFilter>().sharedMesh = Triangles(table, cellTriangles);
            cell.AddComponent<MeshRenderer>();
            cell.AddComponent<SwitchablePart>();

            TableBuilder builder = table.root.AddComponent<TableBuilder>();
            builder.tableRoot = table.root.transform;
            builder.gridCellPrefab = cell;
            builder.ballPrefab = Model(ContentNames.Objects.BallName, table);
            builder.spareBallPrefab = Model("Spare", table);
            builder.partSkins = new Material[1];
            builder.partPrefabs = new GameObject[] { PartModel("Wall", true, false, table), PartModel("WallFill", true, true, table),
                                                     PartModel("Post", false, false, table) };
            table.builder = builder;
            return table;
        }

        static int Vertices(GameObject combined)
        {
            MeshFilter filter = combined != null ? combined.GetComponent<MeshFilter>() : null;
            return filter != null && filter.sharedMesh != null ? filter.sharedMesh.vertexCount : -1;
        }

        static void Select(string displayName)
        {
            GameState.tableSource = LayoutSerializer.Source2;
            GameState.tableName = displayName;
            // A list that is not empty: the builder leaves the lists alone.
            GameState.layoutList0 = new string[] { "Classic" };
        }

        public static string Builds()
        {
            var rows = new Rows();
            // Display form: the file name's filler shows as a space.
            Select("My" + ContentNames.Prefs.DisplayFiller + "Table");
            string file = "My" + ContentNames.Prefs.FileFiller + "Table";
            Table table = Build(file, new string[] { "Wall~0~1", "WallFill~1~2", "Post~2~3" });
            Frames.Step(2);
            rows.Equal("start", "grid cells", 288, table.root.transform.Find(ContentNames.Objects.GridContainerName).childCount);
            rows.Equal("start", "spare balls", 2, table.builder.spareBalls.length);
            rows.Equal("start", "second spare at x", 7.2f, ((GameObject)table.builder.spareBalls[1]).transform.position.x);
            rows.Equal("placed", "parts", 3, GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart).Length);
            GameObject[] fixedParts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagFixedPart);
            bool moved = true;
            foreach (GameObject point in fixedParts)
                moved &= point.transform.position.y == 0 && point.transform.position.z == 0;
            rows.True("placed", "fixed parts at the layout's points", moved && fixedParts.Length == 10);
            rows.True("placed", "no ball yet", table.builder.ball == null);

            Transform grid = table.root.transform.Find(ContentNames.Objects.GridContainerName);
            GameObject hidden = grid.Find(ContentNames.Objects.GridCellPrefix + "0").gameObject;
            hidden.GetComponent<Renderer>().enabled = false;
            Frames.Step(2 * Second + 2);
            List<GameObject> combined = table.builder.combinedObjects;
            rows.Equal("combined", "objects", 3, combined.Count);
            if (combined.Count == 3)
            {
                // 287 shown cells and the base; two bodies (the wall and the piece with both); one fill.
                rows.Equal("combined", "surface vertices", 3 * 288, Vertices(combined[0]));
                rows.Equal("combined", "body vertices", 6, Vertices(combined[1]));
                rows.Equal("combined", "fill vertices", 3, Vertices(combined[2]));
            }
            rows.True("hidden cell", "keeps its renderer and filter",
                      hidden.GetComponent<Renderer>() != null && hidden.GetComponent<MeshFilter>() != null);
            Transform fill = null;
            foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
                if (part.name.Contains(ContentNames.Catalog.PartFillMarker))
                    fill = part.transform.Find(ContentNames.Catalog.PartFillChild);
            rows.True("merged fill", "keeps its filter, loses its renderer",
                      fill != null && fill.GetComponent<MeshFilter>() != null && fill.GetComponent<Renderer>() == null);
            rows.True("started", "ball spawned", table.builder.ball != null && GameState.ballObject == table.builder.ball);
            rows.Equal("started", "ball position", new Vector3(11, 0, -17.6f).ToString(),
                       table.builder.ball != null ? table.builder.ball.transform.position.ToString() : "");
            rows.Equal("started", "play phase", 1, GameState.playPhase);
            rows.True("started", "not ready at once", !TableBuilder.tableReady);
            Frames.Step(2 * Second + 1);
            rows.True("2 s later", "ready", TableBuilder.tableReady);

            // Each drain counts a ball and takes the last spare away; the third ends the game.
            GameObject first = table.builder.ball;
            table.builder.StartCoroutine(table.builder.NextBallCoroutine());
            Frames.Step(1);
            rows.Equal("first drain", "balls left", 2, GameState.ballsLeft);
            rows.Equal("first drain", "spares", 1, table.builder.spareBalls.length);
            Frames.Step(2 * Second + 1);
            rows.True("first drain", "next ball 2 s later", table.builder.ball != first);
            Object.DestroyImmediate(first);
            table.builder.StartCoroutine(table.builder.NextBallCoroutine());
            Frames.Step(2 * Second + 2);
            GameObject third = table.builder.ball;
            table.builder.StartCoroutine(table.builder.NextBallCoroutine());
            Frames.Step(2 * Second + 2);
            rows.Equal("third drain", "balls left", 0, GameState.ballsLeft);
            rows.True("third drain", "no further ball", table.builder.ball == third);
            table.Destroy();
            Frames.TakeLog();
            return rows.ToString();
        }

        public static string MissingModel()
        {
            var rows = new Rows();
            Select("Short");
            Table table = Build("Short", new string[] { "Wall~0~1", "Post~2~2", "Post~9~3", "Wall~0~4" });
            Frames.Step(3 * Second);
            rows.True("model 9 of 3", "message shown", GameState.messageShown);
            rows.Equal("model 9 of 3", "parts built before it", 2, GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart).Length);
            rows.True("model 9 of 3", "no ball", table.builder.ball == null);
            rows.Equal("model 9 of 3", "nothing combined", 0, table.builder.combinedObjects.Count);
            rows.True("model 9 of 3", "not ready", !TableBuilder.tableReady);
            table.Destroy();
            GameState.messageShown = false;
            Frames.TakeLog();
            return rows.ToString();
        }

        public static string EmptyLayout()
        {
            var rows = new Rows();
            Select("Empty");
            Table table = Build("Empty", new string[0]);
            Frames.Step(2 * Second + 4);
            List<GameObject> combined = table.builder.combinedObjects;
            rows.Equal("no entries", "combined objects", 3, combined.Count);
            if (combined.Count == 3)
            {
                rows.Equal("no entries", "body vertices", 0, Vertices(combined[1]));
                rows.Equal("no entries", "fill vertices", 0, Vertices(combined[2]));
            }
            rows.True("no entries", "ball spawned", table.builder.ball != null);
            table.Destroy();
            Frames.TakeLog();
            return rows.ToString();
        }

        // 288 cells of 240 vertices pass the 16-bit limit: the surface goes on in a second object.
        public static string SplitsPastTheVertexLimit()
        {
            var rows = new Rows();
            Select("Big");
            Table table = Build("Big", new string[0], 80);
            Frames.Step(2 * Second + 4);
            List<GameObject> combined = table.builder.combinedObjects;
            rows.Equal("surface of 69,123 vertices", "combined objects", 4, combined.Count);
            if (combined.Count == 4)
            {
                rows.Equal("first surface object", "vertices", 273 * 240, Vertices(combined[0]));
                rows.Equal("second surface object", "vertices", 15 * 240 + 3, Vertices(combined[1]));
                rows.Equal("second surface object", "name", ContentNames.Catalog.CombinedSurfaceName, combined[1].name);
            }
            table.Destroy();
            Frames.TakeLog();
            return rows.ToString();
        }

        public static string OnlineList()
        {
            var rows = new Rows();
            string tab = ContentNames.Server.ServerListFieldSeparator;
            string ext = ContentNames.Files.LayoutExtension;
            string[] lines = { "  Big" + ContentNames.Prefs.FileFiller + "Table" + ext + "  " + tab + "info", "", "abc",
                               "../x" + ext, "Plain" + ext };
            string[] names = TableBuilder.OnlineNames(lines);
            rows.Equal("five lines", "names kept", 2, names.Length);
            if (names.Length == 2)
            {
                rows.Equal("spaces around", "trimmed, no extension, display form", "Big" + ContentNames.Prefs.DisplayFiller + "Table", names[0]);
                rows.Equal("plain", "name", "Plain", names[1]);
            }
            return rows.ToString();
        }
    }
}
