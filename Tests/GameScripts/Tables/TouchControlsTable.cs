using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The touch zones and the shake of TouchControls, and how the flippers read them with the keys.
    public static class TouchControlsTable
    {
        const int Width = 1024;

        static TouchControls Controls()
        {
            TouchControls controls = new GameObject("Touch").AddComponent<TouchControls>();
            controls.SetZones(Width);
            return controls;
        }

        static string Flags()
        {
            return (TouchControls.flipper1Pressed ? "L" : "-") + (TouchControls.flipper2Pressed ? "R" : "-") +
                   (TouchControls.plungerPulled ? "P" : "-");
        }

        // Zone edges (origin bottom left): the lower and left edges belong to a zone, the upper and
        // right ones do not.
        public static string Zones()
        {
            var rows = new Rows();
            TouchControls controls = Controls();
            float[,] points = { { 239, 60 }, { 240, 60 }, { 0, 59 }, { 0, 299.9f }, { 0, 300 }, { 784, 60 }, { 783.9f, 60 },
                                { 1023, 299 }, { 392, 60 }, { 631.9f, 100 }, { 632, 100 } };
            string[] pressed = { "L--", "---", "---", "L--", "---", "-R-", "---", "-R-", "--P", "--P", "---" };
            for (int i = 0; i < pressed.Length; i++)
            {
                controls.ReleaseAll();
                controls.ApplyTouch(new Vector2(points[i, 0], points[i, 1]), TouchPhase.Began, 0);
                rows.Equal("began at (" + points[i, 0] + ", " + points[i, 1] + ")", "zones", pressed[i], Flags());
            }
            Object.DestroyImmediate(controls.gameObject);
            return rows.ToString();
        }

        // A finger presses only where it begins and holds its zone until it lifts, wherever it goes;
        // zones follow fingers, not places in the frame's touch list.
        public static string Fingers()
        {
            var rows = new Rows();
            TouchControls controls = Controls();
            Vector2 left = new Vector2(100, 100), right = new Vector2(900, 100), middle = new Vector2(512, 500);

            controls.ApplyTouch(middle, TouchPhase.Began, 0);
            controls.ApplyTouch(left, TouchPhase.Moved, 0);
            controls.ApplyTouch(left, TouchPhase.Stationary, 0);
            rows.Equal("slid into a zone", "zones", "---", Flags());
            controls.ApplyTouch(left, TouchPhase.Ended, 0);

            controls.ApplyTouch(left, TouchPhase.Began, 3);
            controls.ApplyTouch(middle, TouchPhase.Moved, 3);
            rows.Equal("slid out of its zone", "zones", "L--", Flags());
            controls.ApplyTouch(middle, TouchPhase.Canceled, 3);
            rows.Equal("cancelled", "zones", "---", Flags());

            // Two thumbs: the left one lifts first; the right one is then first in the list.
            controls.ApplyTouch(left, TouchPhase.Began, 0);
            controls.ApplyTouch(left, TouchPhase.Stationary, 0);
            controls.ApplyTouch(right, TouchPhase.Began, 1);
            rows.Equal("two thumbs down", "zones", "LR-", Flags());
            controls.ApplyTouch(left, TouchPhase.Ended, 0);
            controls.ApplyTouch(right, TouchPhase.Stationary, 1);
            rows.Equal("left thumb lifted", "zones", "-R-", Flags());
            controls.ApplyTouch(right, TouchPhase.Stationary, 1);
            rows.Equal("right thumb alone", "zones", "-R-", Flags());
            controls.ApplyTouch(right, TouchPhase.Ended, 1);
            rows.Equal("right thumb lifted", "zones", "---", Flags());

            // Another finger lifting elsewhere releases nothing; a frame without touches releases all.
            controls.ApplyTouch(right, TouchPhase.Began, 2);
            controls.ApplyTouch(middle, TouchPhase.Ended, 5);
            rows.Equal("other finger lifted", "zones", "-R-", Flags());
            controls.ReleaseAll();
            rows.Equal("no touches", "zones", "---", Flags());
            Object.DestroyImmediate(controls.gameObject);
            return rows.ToString();
        }

        // A device at rest never nudges; a jolt of 2 g or more against the slow average does, and the
        // request stays until the table takes it.
        public static string Shake()
        {
            var rows = new Rows();
            TouchControls controls = Controls();
            Vector3 rest = new Vector3(0, 0, -1);
            controls.StartMotion(rest);
            for (int i = 0; i < 1000; i++)
                controls.ApplyAcceleration(rest);
            rows.Equal("at rest", "nudge", false, TouchControls.nudgeRequested);
            // The filter moves a sixtieth of the way first: the jolt against the average is 59/60 of
            // the sample's change.
            controls.ApplyAcceleration(rest + new Vector3(1.95f, 0, 0));
            rows.Equal("jolt of 1.92 g", "nudge", false, TouchControls.nudgeRequested);
            for (int i = 0; i < 1000; i++)
                controls.ApplyAcceleration(rest);
            controls.ApplyAcceleration(rest + new Vector3(0, 1.2f, 1.65f));
            rows.Equal("jolt of 2.01 g", "nudge", true, TouchControls.nudgeRequested);
            for (int i = 0; i < 100; i++)
                controls.ApplyAcceleration(rest);
            rows.Equal("back at rest", "request kept", true, TouchControls.nudgeRequested);
            Object.DestroyImmediate(controls.gameObject);

            return rows.ToString();
        }

        struct ThumbStep
        {
            public int finger, phase;  // finger -1: frames pass with no touch
            public float x;
            public int frames;
            public string check, flags;  // flags: left, right, plunger held ("-" when not)
            public ThumbStep(int finger, int phase, float x, int frames, string check = null, string flags = null)
            {
                this.finger = finger;
                this.phase = phase;
                this.x = x;
                this.frames = frames;
                this.check = check;
                this.flags = flags;
            }
        }

        static readonly ThumbStep[] ThumbSteps = {
            new ThumbStep(1, 0, 100, 1),
            new ThumbStep(2, 0, 900, 1, "both thumbs down", "LR-"),
            new ThumbStep(1, 3, 100, 1, "left thumb lifted", "-R-"),
            new ThumbStep(-1, 0, 0, 1, "right thumb still down", "-R-"),
            new ThumbStep(2, 3, 900, 2, "both lifted", "---"),
            // A finger listed before both thumbs lifts: the thumbs move up the list, and the left
            // one lifting then still releases its own flipper only.
            new ThumbStep(4, 0, 512, 1),
            new ThumbStep(5, 0, 100, 1),
            new ThumbStep(6, 0, 900, 1, "plunger and thumbs", "LRP"),
            new ThumbStep(4, 3, 512, 2, "plunger finger lifted", "LR-"),
            new ThumbStep(5, 3, 100, 1, "then the left thumb", "-R-"),
            new ThumbStep(6, 3, 900, 2),
        };

        // Through the player's input: two thumbs on the flipper zones, the left one lifting first,
        // and the shake read only in the play level.
        public static string ThroughInput()
        {
            var rows = new Rows();
            const float top = 768;
            string[] levels = { ContentNames.Levels.LevelPlay, "", ContentNames.Levels.LevelEditor };
            foreach (string level in levels)
            {
                string row = "level '" + level + "'";
                Frames.EnterLevel(level);
                Frames.Accelerate(0, 0, -1);
                GameObject host = new GameObject("Touch");
                host.AddComponent<TouchControls>();
                Frames.Step(5);
                TouchControls.nudgeRequested = false;
                Frames.Accelerate(2.5f, 0, -1);
                Frames.Step(1);
                rows.Equal(row, "jolt nudges", level == ContentNames.Levels.LevelPlay, TouchControls.nudgeRequested);
                Frames.Accelerate(0, 0, -1);

                foreach (ThumbStep step in ThumbSteps)
                {
                    if (step.finger >= 0)
                        Frames.Touch(step.finger, step.phase, step.x, top - 100);
                    Frames.Step(step.frames);
                    if (step.check != null)
                        rows.Equal(row, step.check, step.flags, Flags());
                }
                Object.DestroyImmediate(host);
            }
            TouchControls.nudgeRequested = false;
            return rows.ToString();
        }

        // Play frames leave no garbage once warm: the touch zones, a flipper worked by a thumb and by
        // its key, and the level's name they ask for every frame. Each allocation would bring the
        // collection that stalls a frame nearer. The name is one string while the level stays, and
        // the new level's once it changes.
        public static string QuietFrames()
        {
            var rows = new Rows();
            const float top = 768;
            Frames.EnterLevel(ContentNames.Levels.LevelPlay);
            PartRigs.StartPlay();
            GameObject host = new GameObject("Touch");
            host.AddComponent<TouchControls>();
            GameObject flipper = new GameObject("Flipper");
            flipper.AddComponent<BoxCollider>();
            flipper.AddComponent<Rigidbody>();
            flipper.AddComponent<AudioSource>();
            FlipperController controller = flipper.AddComponent<FlipperController>();
            controller.isLeft = true;

            // Each phase of the zones and the flipper once before measuring: first calls may
            // allocate (the runtime compiles a method on first use).
            const int warm = 20, measured = 200;
            long before = 0;
            int collections = 0;
            for (int frame = 0; frame < warm + measured; frame++)
            {
                if (frame == warm)
                {
                    before = System.GC.GetTotalMemory(false);
                    collections = System.GC.CollectionCount(0);
                }
                if (frame % 10 == 0)
                    Frames.Touch(1, 0, 100, top - 100);
                if (frame % 10 == 4)
                    Frames.Touch(1, 3, 100, top - 100);
                if (frame % 10 == 5)
                    Frames.Key("Left Shift", true);
                if (frame % 10 == 8)
                    Frames.Key("Left Shift", false);
                Frames.Step(1);
            }
            long grown = System.GC.GetTotalMemory(false) - before;
            int collected = System.GC.CollectionCount(0) - collections;
            rows.Equal(measured + " frames", "script heap growth in bytes", 0L, grown);
            rows.Equal(measured + " frames", "collections", 0, collected);

            string name = Application.loadedLevelName;
            rows.True("same level", "the name is one string", object.ReferenceEquals(name, Application.loadedLevelName));
            Frames.EnterLevel(ContentNames.Levels.LevelEditor);
            rows.Equal("level changed", "name", ContentNames.Levels.LevelEditor, Application.loadedLevelName);
            Frames.EnterLevel("");
            rows.Equal("no level", "name", "", Application.loadedLevelName);

            Object.DestroyImmediate(flipper);
            Object.DestroyImmediate(host);
            PartRigs.EndPlay();
            return rows.ToString();
        }

        // The hints show only while the table runs with the option on; the flippers take the axis
        // (positive only) or the touch flag, and either gives the same single torque.
        public static string HintsAndFlippers()
        {
            var rows = new Rows();
            bool[] option = { true, true, false, false }, running = { true, false, true, false };
            for (int i = 0; i < option.Length; i++)
            {
                GameState.showTouchZones = option[i];
                GameState.isRunning = running[i];
                rows.Equal("option " + option[i] + " running " + running[i], "hints", option[i] && running[i], TouchControls.ShowsHints());
            }
            GameState.showTouchZones = false;
            GameState.isRunning = false;

            float[] axis = { 0, 0.001f, 1, -1, 0, 1 };
            bool[] touched = { false, false, false, false, true, true };
            bool[] held = { false, true, true, false, true, true };
            for (int i = 0; i < axis.Length; i++)
                rows.Equal("axis " + axis[i] + " touch " + touched[i], "held", held[i], FlipperController.Held(axis[i], touched[i]));

            rows.Equal("left held", "torque", "(0.0, -10000.0, 0.0)", FlipperController.TorqueFor(true, true, 10000).ToString());
            rows.Equal("left released", "torque", "(0.0, 10000.0, 0.0)", FlipperController.TorqueFor(true, false, 10000).ToString());
            rows.Equal("right held", "torque", "(0.0, 10000.0, 0.0)", FlipperController.TorqueFor(false, true, 10000).ToString());
            rows.Equal("right released", "torque", "(0.0, -10000.0, 0.0)", FlipperController.TorqueFor(false, false, 10000).ToString());
            return rows.ToString();
        }
    }
}
