using System.Collections;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // A table part's grid snapping, outline, partner restored from its name, track fields and mesh
    // variants, and the layout check of part names.
    public static class TablePartTable
    {
        static readonly string Sep = ContentNames.Files.PartVariantSeparator;

        public static string Snapping()
        {
            var rows = new Rows();
            float[] from = { 4.2f, 4.9f, 3.9f, 4.0f, -10.6f };
            float[] centres = { 5, 5, 3, 3, -11 };
            for (int i = 0; i < from.Length; i++)
            {
                rows.Equal("x " + from[i], "cell centre", centres[i], TablePart.SnappedX(from[i], false));
                rows.Equal("z " + from[i], "cell centre", centres[i], TablePart.SnappedZ(from[i], false));
            }
            rows.Equal("x 4.2", "corner", 4.0f, TablePart.SnappedX(4.2f, true));
            rows.Equal("z 4.2", "corner", 4.0f, TablePart.SnappedZ(4.2f, true));
            return rows.ToString();
        }

        public static string Outline()
        {
            var rows = new Rows();
            float[] none = new float[4];
            Vector3 top = TablePart.KeptOnTable(new Vector3(10, 0, 20), none);
            rows.True("top corner " + top, "on the arc of radius 11 about (0, 12)",
                      Mathf.Abs(new Vector2(top.x, top.z - 12).magnitude - 11) < 1e-4f);
            Vector3 bottom = TablePart.KeptOnTable(new Vector3(10, 0, -20), none);
            rows.True("bottom corner " + bottom, "pulled to radius 16 about (-1, -3)",
                      Mathf.Abs(new Vector2(bottom.x + 1, bottom.z + 3).magnitude - 16) < 1e-4f);
            Vector3 side = TablePart.KeptOnTable(new Vector3(14, 0, 0), new float[] { -1, 2, 0, 0 });
            rows.Equal("right edge, guides 2 to the right", "x", 9.0f, side.x);
            Vector3 inside = TablePart.KeptOnTable(new Vector3(3, 0, -5), none);
            rows.Equal("inside", "kept", new Vector3(3, 0, -5).ToString(), inside.ToString());
            return rows.ToString();
        }

        // A two-piece part as a layout restores it: stored switched off so its fields are set
        // before it wakes, its partner a child found by name.
        static TablePart TwoPiece(string name)
        {
            GameObject part = new GameObject(name);
            part.active = false;
            GameObject partner = new GameObject(ContentNames.Catalog.PartPartnerName1);
            partner.transform.parent = part.transform;
            TablePart piece = partner.AddComponent<TablePart>();
            piece.twoPiece = true;
            TablePart owner = part.AddComponent<TablePart>();
            owner.twoPiece = true;
            part.active = true;
            return owner;
        }

        public static string Partner()
        {
            var rows = new Rows();
            string name = "Flap~5~1" + Sep + "3.5" + Sep + "0" + Sep + "-7";
            TablePart part = TwoPiece(name);
            Frames.Step(2);
            rows.True("restored", "partner found", part.partner != null);
            if (part.partner != null)
                rows.Equal("restored", "partner position", new Vector3(3.5f, 0, -7).ToString(), part.partner.transform.position.ToString());
            rows.Equal("restored", "name keeps one position", name, part.gameObject.name);
            rows.True("restored", "no longer follows the pointer", !part.followPointer);

            string track = "Track~4~1" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "3";
            rows.Equal("track fields kept", "position replaced",
                       "Track~4~1" + Sep + "1" + Sep + "2" + Sep + "3" + Sep + "0" + Sep + "0" + Sep + "3",
                       TablePart.WithPartnerPosition(track, new Vector3(1, 2, 3)));
            rows.Equal("first drop", "position appended", "Flap~5~1" + Sep + "1" + Sep + "2" + Sep + "3",
                       TablePart.WithPartnerPosition("Flap~5~1", new Vector3(1, 2, 3)));
            return rows.ToString();
        }

        public static string TrackFields()
        {
            var rows = new Rows();
            TablePart part = TwoPiece("Track~4~1" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "0" + Sep + "3");
            Frames.Step(1);
            string kinds = "";
            for (int i = 0; i < 3; i++)
            {
                part.CycleTrackKind();
                kinds += part.gameObject.name.Split(Sep[0])[4];
            }
            rows.Equal("track kind", "cycles", "120", kinds);
            string variants = "";
            for (int i = 0; i < 2; i++)
            {
                part.ToggleTrackVariant();
                variants += part.gameObject.name.Split(Sep[0])[5];
            }
            rows.Equal("track variant", "toggles", "10", variants);
            rows.Equal("track level", "kept", "3", part.gameObject.name.Split(Sep[0])[6]);
            return rows.ToString();
        }

        public static string Variants()
        {
            var rows = new Rows();
            GameObject host = new GameObject("Lamp~6~1");
            TablePart part = host.AddComponent<TablePart>();
            Mesh[] meshes = new Mesh[6];
            for (int i = 0; i < 6; i++)
                meshes[i] = new Mesh { name = "m" + i };
            MeshFilter[] filters = new MeshFilter[3];
            for (int i = 0; i < 3; i++)
            {
                GameObject child = new GameObject("f" + i);
                child.transform.parent = host.transform;
                filters[i] = child.AddComponent<MeshFilter>();
            }
            part.variantMeshes = meshes;
            part.variantFilters = filters;
            string seen = "";
            for (int step = 0; step < 3; step++)
            {
                IEnumerator run = part.SwitchVariantCoroutine();
                while (run.MoveNext()) { }
                for (int i = 0; i < 3; i++)
                    seen += filters[i].sharedMesh != null ? filters[i].sharedMesh.name : "-";
                seen += " ";
            }
            rows.Equal("three filters, two variants", "meshes shown", "m3m4m5 m0m1m2 m3m4m5 ", seen);
            foreach (Mesh m in meshes)
                Object.DestroyImmediate(m);
            return rows.ToString();
        }

        public static string Names()
        {
            var rows = new Rows();
            string[] good = { "Wall~0~1", "Fill~3~2" + Sep + "2", "Flap~5~1" + Sep + "3.5" + Sep + "0" + Sep + "-7",
                              "Track~4~1" + Sep + "1" + Sep + "0" + Sep + "2" + Sep + "2" + Sep + "1" + Sep + "20" };
            foreach (string name in good)
                rows.Equal(name, "fault", null, LayoutCheck.NameFault(name, 10));
            string[] bad = { "Wall", "Wall~1", "~1~2", "Wall~x~1", "Wall~-1~1", "Wall~1~y", "Wall~1~2~3", "Wall~10~1",
                             "Fill~3~2" + Sep + "3", "Flap~5~1" + Sep + "a" + Sep + "0" + Sep + "0",
                             "Flap~5~1" + Sep + "1e9" + Sep + "0" + Sep + "0", "Flap~5~1" + Sep + "1" + Sep + "2",
                             "Track~4~1" + Sep + "1" + Sep + "0" + Sep + "2" + Sep + "2" + Sep + "1" + Sep + "21",
                             "Wall~+1~1" };
            foreach (string name in bad)
                rows.True(name, "refused", LayoutCheck.NameFault(name, 10) != null);
            rows.Equal("a line in display form", "model number", 7, LayoutCheck.ModelNumber("Bumper~7~3" + Sep + "1"));
            return rows.ToString();
        }
    }
}
