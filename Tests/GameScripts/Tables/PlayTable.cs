using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The play scripts' geometry and limits: the speed cap by height, camera set-up by aspect, grid
    // cells, the bumper's push direction and the trail ribbon's mesh.
    public static class PlayTable
    {
        static Rigidbody Ball(Vector3 position, Vector3 velocity)
        {
            GameObject ball = new GameObject("Ball");
            ball.AddComponent<SphereCollider>();
            Rigidbody body = ball.AddComponent<Rigidbody>();
            body.position = position;
            ball.transform.position = position;
            body.velocity = velocity;
            return body;
        }

        public static string SpeedCap()
        {
            var rows = new Rows();
            float[] heights = { 0.5f, 3, 6 };
            float[] speeds = { 30, 30, 20 };
            float[] capped = { 25, 30, 17.5f };
            for (int i = 0; i < heights.Length; i++)
            {
                Rigidbody body = Ball(new Vector3(0, heights[i], 0), new Vector3(speeds[i], 0, 0));
                BallController.LimitSpeed(body, BallController.maxSpeed);
                rows.True("y " + heights[i], "speed " + body.velocity.magnitude + " is about " + capped[i],
                          Mathf.Abs(body.velocity.magnitude - capped[i]) < 1e-3f);
                rows.True("y " + heights[i], "direction kept", body.velocity.y == 0 && body.velocity.z == 0 && body.velocity.x > 0);
                Object.DestroyImmediate(body.gameObject);
            }
            Rigidbody still = Ball(Vector3.zero, Vector3.zero);
            still.angularVelocity = new Vector3(0, 0.05f, 0);
            BallController.LimitSpeed(still, 25);
            rows.True("slow spin", "raised to 0.2", Mathf.Abs(still.angularVelocity.magnitude - 0.2f) < 1e-4f);
            still.angularVelocity = Vector3.zero;
            BallController.LimitSpeed(still, 25);
            rows.Equal("no spin", "stays none", 0.0f, still.angularVelocity.magnitude);
            Object.DestroyImmediate(still.gameObject);
            return rows.ToString();
        }

        public static string Cameras()
        {
            var rows = new Rows();
            rows.Equal("pitch below", "clamped", 40.0f, OrbitCamera.ClampAngle(10, 40, 90));
            rows.Equal("pitch above", "clamped", 90.0f, OrbitCamera.ClampAngle(100, 40, 90));
            rows.Equal("past a turn", "wrapped, then kept", 50.0f, OrbitCamera.ClampAngle(410, 40, 90));
            rows.Equal("past a turn back", "wrapped, then clamped", 40.0f, OrbitCamera.ClampAngle(-400, 40, 90));

            float[] aspects = { 4.0f / 3.0f, 16.0f / 9.0f };
            float[] minimum = { 22, 17 };
            float[] introY = { 14.14133f, 14.14133f - 3.21394f };
            float[] introZ = { -31.45371f, -31.45371f + 2.83039f };
            for (int i = 0; i < aspects.Length; i++)
            {
                string row = "aspect " + aspects[i];
                rows.True(row, "minimum distance", Mathf.Abs(OrbitCamera.MinimumDistance(aspects[i]) - minimum[i]) < 1e-4f);
                Vector3 intro = OrbitCamera.IntroPosition(aspects[i]);
                rows.True(row, "fly-in target " + intro, intro.x == 0 && Mathf.Abs(intro.y - introY[i]) < 1e-4f &&
                                                         Mathf.Abs(intro.z - introZ[i]) < 1e-4f);
            }
            return rows.ToString();
        }

        public static string GridCells()
        {
            var rows = new Rows();
            rows.Equal("corner", "cell", 0, PartGroupSwitch.CellIndexOf(new Vector3(-11, 0, -23)));
            rows.Equal("column 1 row 2", "cell", 26, PartGroupSwitch.CellIndexOf(new Vector3(-9, 0, -19)));
            rows.Equal("last", "cell", 287, PartGroupSwitch.CellIndexOf(new Vector3(11, 0, 23)));
            // A part between two columns or rows stands in the cell to its right or above, not 12 rows on.
            rows.Equal("between columns", "right column", 24, PartGroupSwitch.CellIndexOf(new Vector3(-10, 0, -23)));
            rows.Equal("between four cells", "right and above", 6 * 24 + 19, PartGroupSwitch.CellIndexOf(new Vector3(0, 0, 14)));
            rows.Equal("right edge", "off the grid", -1, PartGroupSwitch.CellIndexOf(new Vector3(12, 0, 0)));
            rows.Equal("below the drain end", "off the grid", -1, PartGroupSwitch.CellIndexOf(new Vector3(0, 0, -24.5f)));

            Vector3 back = Bumper.RotateAboutY(new Vector3(0, 5, 1), 0);
            rows.Equal("no spread", "push", "(0.0, 0.0, 1.0)", back.ToString());
            Vector3 turned = Bumper.RotateAboutY(new Vector3(1, 0, 0), 90);
            rows.True("quarter turn", "x to -z", Mathf.Abs(turned.x) < 1e-6f && Mathf.Abs(turned.z + 1) < 1e-6f && turned.y == 0);
            return rows.ToString();
        }

        public static string Ribbon()
        {
            var rows = new Rows();
            GameObject host = new GameObject("Ribbon");
            TrailRibbon ribbon = host.AddComponent<TrailRibbon>();
            ribbon.SetDefaultPath();
            Mesh mesh = ribbon.BuildMesh();
            rows.Equal("three points", "vertices", 9, mesh.vertices.Length);
            int[] triangles = mesh.triangles;
            rows.Equal("three points", "indices", 54, triangles.Length);
            bool firstZero = true;
            for (int i = 0; i < 18 && i < triangles.Length; i++)
                firstZero &= triangles[i] == 0;
            rows.True("three points", "first ring's slots are 0", firstZero);
            Object.DestroyImmediate(mesh);

            ribbon.SetPath(new Vector3[] { Vector3.zero, new Vector3(1, 0, 0) }, 0.2f, Color.white);
            rows.Equal("two-point path", "points", 4, ribbon.points.Length);
            rows.Equal("two-point path", "start", -0.01f, ribbon.points[0].position.x);
            rows.Equal("two-point path", "start width", 0.0f, ribbon.points[0].width);
            rows.Equal("two-point path", "inner width", 0.2f, ribbon.points[1].width);
            rows.Equal("two-point path", "end", 1.01f, ribbon.points[3].position.x);
            ribbon.SetPath(new Vector3[] { Vector3.one }, 1, Color.white);
            rows.Equal("one-point path", "keeps the old points", 4, ribbon.points.Length);
            Object.DestroyImmediate(host);
            return rows.ToString();
        }
    }
}
