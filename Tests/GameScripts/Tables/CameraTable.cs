using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The two table cameras run by the player's frames, with touches and keys fed the way the shell
    // delivers them: the fly-in, following the ball, the focus orbit, the top view and panning.
    public static class CameraTable
    {
        const float ScreenHeight = 768;
        static readonly Vector3 BallSpawn = new Vector3(11, 0, -17.6f);

        static GameObject ball;

        // The play level's rig: a pivot, and the main camera where the scene places it (at the end
        // of the fly-in).
        static T Rig<T>() where T : OrbitCamera
        {
            GameObject pivot = new GameObject("Pivot");
            pivot.transform.position = new Vector3(0, 0, -16);
            GameObject camera = new GameObject("Camera");
            camera.tag = "MainCamera";
            camera.AddComponent<Camera>();
            camera.transform.position = OrbitCamera.IntroPosition(4.0f / 3.0f);
            camera.transform.rotation = Quaternion.Euler(40, 0, 0);
            T controller = camera.AddComponent<T>();
            controller.pivot = pivot.transform;
            ball = new GameObject(ContentNames.Objects.BallName);
            ball.transform.position = BallSpawn;
            return controller;
        }

        static void Play(bool running, bool viewReady, int balls)
        {
            GameState.isRunning = running;
            GameState.viewReady = viewReady;
            GameState.playPhase = balls;
            GameState.ballObject = ball;
        }

        // Of either kind: the play level's touch camera (kind 0) or the editor's camera.
        static OrbitCamera RigOfKind(int kind, out string row)
        {
            row = kind == 0 ? "play camera" : "editor camera";
            return kind == 0 ? (OrbitCamera)Rig<TouchCameraController>() : Rig<CameraController>();
        }

        // Destroys the rig and the ball (if it is still there) and clears what the cases set.
        static void TearDown(OrbitCamera camera)
        {
            Object.DestroyImmediate(camera.pivot.gameObject);
            Object.DestroyImmediate(camera.gameObject);
            if (ball != null)
                Object.DestroyImmediate(ball);
            Play(false, false, 0);
            GameState.ballObject = null;
            CameraController.touchBlocked = false;
            ball = null;
        }

        static bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

        // The fly-in starts away from its end, arrives at the end pose for the screen's aspect and
        // tells the game the view is ready; with no ball yet it holds still without a fault.
        public static string FlyIn()
        {
            var rows = new Rows();
            for (int kind = 0; kind < 2; kind++)
            {
                string row;
                OrbitCamera camera = RigOfKind(kind, out row);
                Transform view = camera.transform;
                Vector3 end = OrbitCamera.IntroPosition(4.0f / 3.0f);

                GameObject parked = ball;
                ball = null;
                Play(true, false, 1);
                Frames.Step(1);
                Vector3 start = view.position;
                rows.True(row, "starts away from its end pose (at " + start + ")", (start - end).magnitude > 10);
                Frames.Step(10);
                rows.True(row + " without a ball", "holds still", Same(view.position, start));
                rows.True(row + " without a ball", "no fault logged", !Frames.TakeLog().Contains("Exception"));

                ball = parked;
                Play(true, false, 1);
                int frames = 0;
                while (!GameState.viewReady && frames < 600)
                {
                    Frames.Step(1);
                    frames++;
                }
                rows.True(row, "view ready (after " + frames + " frames)", GameState.viewReady);
                rows.True(row, "ends at " + end + ", is at " + view.position + " after " + frames, Same(view.position, end));
                rows.True(row, "looks down 40 degrees", Mathf.Abs(view.eulerAngles.x - 40) < 1);
                TearDown(camera);
            }
            return rows.ToString();
        }

        // Following moves the pivot toward the ball, but a ball under the table (below y = -2) or
        // no ball at all freezes the view.
        public static string Following()
        {
            var rows = new Rows();
            float[] heights = { 0, -1.9f, -2.1f, -30 };
            bool[] follows = { true, true, false, false };
            for (int i = 0; i < heights.Length + 1; i++)
            {
                bool gone = i == heights.Length;
                string row = gone ? "no ball" : "ball at y " + heights[i];
                TouchCameraController camera = Rig<TouchCameraController>();
                Play(true, true, 1);
                Frames.Step(1);
                Vector3 pivotBefore = camera.pivot.position, viewBefore = camera.transform.position;
                ball.transform.position = new Vector3(0, gone ? 0 : heights[i], 10);
                if (gone)
                {
                    Object.DestroyImmediate(ball);
                    GameState.ballObject = null;
                }
                Frames.Step(20);
                bool moved = !Same(camera.pivot.position, pivotBefore) || !Same(camera.transform.position, viewBefore);
                rows.Equal(row, "view follows", !gone && follows[i], moved);
                if (moved)
                    rows.True(row, "pivot went toward the ball", camera.pivot.position.z > pivotBefore.z);
                rows.True(row, "no fault logged", !Frames.TakeLog().Contains("Exception"));
                TearDown(camera);
            }
            return rows.ToString();
        }

        // One finger tilts the play camera: held past either end, the pitch stops at 90 (straight
        // down) and at 40.
        public static string PitchGesture()
        {
            var rows = new Rows();
            TouchCameraController camera = Rig<TouchCameraController>();
            Play(true, true, 1);
            ball.transform.position = new Vector3(0, 0.5f, 0);
            Frames.Step(1);
            float[] moves = { 50, -100 };
            float[] ends = { 90, 40 };
            float y = ScreenHeight - 400;
            Frames.Touch(0, 0, 500, y);
            Frames.Step(1);
            for (int i = 0; i < moves.Length; i++)
            {
                y += moves[i];
                Frames.Touch(0, 1, 500, y);
                float lowest = float.MaxValue, highest = float.MinValue;
                for (int frame = 0; frame < 60; frame++)
                {
                    Frames.Step(1);
                    Frames.Touch(0, 2, 500, y);
                    lowest = Mathf.Min(lowest, TouchCameraController.pitch);
                    highest = Mathf.Max(highest, TouchCameraController.pitch);
                }
                string row = "finger moved by " + moves[i];
                rows.True(row, "pitch stays in [40, 90] (" + lowest + " to " + highest + ")", lowest >= 40 && highest <= 90);
                rows.Equal(row, "pitch held at its end", ends[i], TouchCameraController.pitch);
                rows.True(row, "camera looks down at the pitch", Mathf.Abs(camera.transform.eulerAngles.x - ends[i]) < 0.01f);
            }
            Frames.Touch(0, 3, 500, y);
            Frames.Step(1);
            TearDown(camera);
            return rows.ToString();
        }

        // A kick-out hole's focus swings the camera once around the point, closing to 10 at the half
        // turn, and after 355 degrees puts back exactly the pose and yaw it started from.
        public static string FocusOrbit()
        {
            var rows = new Rows();
            for (int kind = 0; kind < 2; kind++)
            {
                string row;
                OrbitCamera camera = RigOfKind(kind, out row);
                Play(true, true, 1);
                // A ball under the table keeps the follow from moving the view after the orbit.
                ball.transform.position = new Vector3(0, -5, 0);
                Frames.Step(1);
                Transform view = camera.transform;
                Vector3 startPosition = view.position, startPivot = camera.pivot.position;
                Quaternion startRotation = view.rotation;
                float startYaw = kind == 0 ? TouchCameraController.yaw : CameraController.yaw;
                Transform target = new GameObject("Hole").transform;
                target.position = new Vector3(3, 0, 5);
                camera.FocusOn(target);

                float closest = float.MaxValue;
                for (int frame = 0; frame < 200; frame++)
                {
                    Frames.Step(1);
                    closest = Mathf.Min(closest, (view.position - target.position).magnitude);
                }
                float yaw = kind == 0 ? TouchCameraController.yaw : CameraController.yaw;
                rows.True(row, "came within 10.5 of the point (closest " + closest + ")", closest < 10.5f && closest > 9);
                rows.True(row, "position back exactly", Same(view.position, startPosition));
                rows.True(row, "rotation back exactly", view.rotation.x == startRotation.x && view.rotation.y == startRotation.y && view.rotation.z == startRotation.z && view.rotation.w == startRotation.w);
                rows.Equal(row, "yaw back exactly", startYaw, yaw);
                rows.True(row, "pivot back", Same(camera.pivot.position, startPivot));
                Object.DestroyImmediate(target.gameObject);
                TearDown(camera);
            }
            return rows.ToString();
        }

        // A focus orbit during multi-ball ends in a wide view that follows neither ball; once one
        // ball is lost the camera follows the ball left, at once.
        public static string MultiBallWideView()
        {
            var rows = new Rows();
            for (int kind = 0; kind < 2; kind++)
            {
                string row;
                OrbitCamera camera = RigOfKind(kind, out row);
                Play(true, true, 2);
                ball.transform.position = new Vector3(0, 0.5f, -10);
                Frames.Step(1);
                Transform hole = new GameObject("Hole").transform;
                hole.position = new Vector3(0, 0, 16);
                camera.FocusOn(hole);
                for (int frame = 0; frame < 400 && PartRigs.Get<int>(camera, "mode") != 2; frame++)
                    Frames.Step(1);
                Frames.Step(5);
                rows.Equal(row, "wide view after the orbit", 2, PartRigs.Get<int>(camera, "mode"));
                rows.True(row, "the wide view stays up the table " + camera.pivot.position.z, camera.pivot.position.z > 9);
                GameState.playPhase = 1;
                Frames.Step(10);
                rows.Equal(row, "following again", 0, PartRigs.Get<int>(camera, "mode"));
                rows.True(row, "toward the ball left " + camera.pivot.position.z, camera.pivot.position.z < 0);
                Object.DestroyImmediate(hole.gameObject);
                TearDown(camera);
            }
            return rows.ToString();
        }

        // The editor camera's top view: a vertical one-finger drag leaves it, a sideways one does not.
        public static string TopView()
        {
            var rows = new Rows();
            float[] dx = { 0, 60 }, dy = { -50, 0 };
            bool[] leaves = { true, false };
            for (int i = 0; i < dx.Length; i++)
            {
                string row = "drag by (" + dx[i] + ", " + dy[i] + ")";
                CameraController camera = Rig<CameraController>();
                Camera view = camera.GetComponent<Camera>();
                Play(false, false, 0);
                Frames.Step(1);
                view.orthographic = true;
                Frames.Step(1);
                Frames.Touch(0, 0, 500, ScreenHeight - 400);
                Frames.Step(1);
                rows.True(row, "top view kept after the touch began", view.orthographic);
                Frames.Touch(0, 1, 500 + dx[i], ScreenHeight - 400 - dy[i]);
                Frames.Step(1);
                rows.Equal(row, "left the top view", leaves[i], !view.orthographic);
                float size = view.orthographicSize;
                rows.True(row, "size from the distance in [25, 55] (" + size + ")", leaves[i] || (size >= 25 * 30 / 55.0f && size <= 30));
                Frames.Touch(0, 3, 500 + dx[i], ScreenHeight - 400 - dy[i]);
                Frames.Step(1);
                TearDown(camera);
            }
            return rows.ToString();
        }

        // The pan keys move the editor's pivot, in the free view and the top view, but not while
        // either shift key is held.
        public static string Panning()
        {
            var rows = new Rows();
            string[] shifts = { null, "Left Shift", "Right Shift" };
            for (int top = 0; top < 2; top++)
            {
                foreach (string shift in shifts)
                {
                    string row = (top == 1 ? "top view" : "free view") + (shift == null ? "" : " with " + shift);
                    CameraController camera = Rig<CameraController>();
                    Play(false, false, 0);
                    Frames.Step(2);
                    camera.GetComponent<Camera>().orthographic = top == 1;
                    Frames.Step(1);
                    Vector3 before = camera.pivot.position;
                    if (shift != null)
                        Frames.Key(shift, true);
                    Frames.Key("W", true);
                    Frames.Step(10);
                    Frames.Key("W", false);
                    if (shift != null)
                        Frames.Key(shift, false);
                    Frames.Step(1);
                    Vector3 after = camera.pivot.position;
                    rows.Equal(row, "pivot moved forward", shift == null, after.z > before.z);
                    if (shift != null)
                        rows.True(row, "pivot unchanged", Same(after, before));
                    TearDown(camera);
                }
            }
            return rows.ToString();
        }
    }
}
