using System.Threading;
using QuarnEngine;
using QuarnScript.Lang;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The first playfield parts under play time: slingshot, rotor, light targets, accelerator, loose
    // pieces, the grid tiles parts hide and the playfield picture's build. Contacts come in the way
    // the physics reports them; times are game seconds at the play time scale.
    public static class TablePartsATable
    {
        public static string SlingshotKick()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                Slingshot sling = PartRigs.Piece("Slingshot", Vector3.zero, null).AddComponent<Slingshot>();
                PartRigs.Source(sling);
                Frames.Step(1);
                Transform piece = sling.transform;

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(3, 0.8f, 4));
                PartRigs.Hit(sling, ball);
                rows.True("beside", "pushed away in the table plane " + PartRigs.Show(ball.velocity),
                          PartRigs.Near(ball.velocity, new Vector3(54, 0, 72), 1e-3f));
                rows.Equal("beside", "put on the playfield plane", 0.55f, ball.transform.position.y);
                rows.Equal("beside", "score", 200L, GameHud.score);

                Frames.Step(1);
                rows.True("during the cycle", "the piece sinks", piece.localPosition.y < 0);
                ball.velocity = Vector3.zero;
                PartRigs.Hit(sling, ball);
                rows.Equal("during the cycle", "no push", Vector3.zero, ball.velocity);
                rows.Equal("during the cycle", "no points", 200L, GameHud.score);

                float lowest = piece.localPosition.y;
                int frames = 1;
                while (piece.localPosition.y < 0 && frames < 20)
                {
                    Frames.Step(1);
                    frames++;
                    lowest = Mathf.Min(lowest, piece.localPosition.y);
                }
                rows.Equal("cycle", "sinks 0.8", -0.8f, lowest);
                rows.True("cycle", "back at rest within 0.4 s and a frame (" + frames + " frames)",
                          frames <= PartRigs.FramesFor(0.4f) + 1);

                Rigidbody above = PartRigs.Ball("My" + ContentNames.Objects.BallName + "(Clone)", new Vector3(0, 2, 0));
                PartRigs.Hit(sling, above);
                rows.Equal("straight above", "no push", Vector3.zero, above.velocity);
                rows.Equal("straight above", "scores", 400L, GameHud.score);

                Frames.Step(1);
                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("play stopped mid-cycle", "piece snapped to 0", 0.0f, piece.localPosition.y);
                GameState.isRunning = true;

                Rigidbody pebble = PartRigs.Ball("Pebble", new Vector3(3, 0.8f, 4));
                PartRigs.Hit(sling, pebble);
                rows.Equal("not the ball", "ignored", 400L, GameHud.score);
                rows.Equal("not the ball", "not pushed", Vector3.zero, pebble.velocity);

                GameHud.score = long.MaxValue;
                Frames.TakeLog();
                PartRigs.Hit(sling, ball);
                rows.Equal("score at its maximum", "unchanged", long.MaxValue, GameHud.score);
                rows.True("score at its maximum", "overflow logged", Frames.TakeLog().Contains("overflow"));
                PartRigs.Destroy(sling);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        struct RotorCase
        {
            public int from;
            public float angle;
            public int expected;
            public RotorCase(int from, float angle, int expected) { this.from = from; this.angle = angle; this.expected = expected; }
        }

        public static string RotorSwing()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject host = PartRigs.Piece("Rotor", Vector3.zero, null);
                Rigidbody body = host.AddComponent<Rigidbody>();
                TorqueRotor rotor = host.AddComponent<TorqueRotor>();
                host.transform.localEulerAngles = new Vector3(0, 30, 0);
                GameState.isRunning = false;
                Frames.Step(2);
                rows.True("stopped", "kinematic", body.isKinematic);
                rows.True("stopped", "keeps its pose", Mathf.Abs(host.transform.localEulerAngles.y - 30) < 1e-3f);
                GameState.isRunning = true;
                Frames.Step(1);
                rows.True("running", "dynamic", !body.isKinematic);

                // Positive until past 14 degrees, then negative until below 346 (-14).
                RotorCase[] cases = {
                    new RotorCase(0, 14, 0), new RotorCase(0, 15, 1), new RotorCase(0, 179, 1), new RotorCase(0, 200, 0),
                    new RotorCase(1, 347, 1), new RotorCase(1, 345, 0), new RotorCase(1, 180, 0), new RotorCase(1, 10, 1) };
                foreach (RotorCase c in cases)
                {
                    PartRigs.Set(rotor, "direction", c.from);
                    host.transform.localEulerAngles = new Vector3(0, c.angle, 0);
                    Frames.Step(1);
                    rows.Equal("turning " + (c.from == 0 ? "positive" : "negative") + " at " + c.angle, "direction",
                               c.expected, PartRigs.Get<int>(rotor, "direction"));
                }

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(1, 0.5f, 0));
                PartRigs.Hit(rotor, ball);
                PartRigs.Hit(rotor, ball);
                rows.Equal("two hits", "each scores", 300L, GameHud.score);
                PartRigs.Hit(rotor, PartRigs.Ball("Flipper", Vector3.zero));
                rows.Equal("not the ball", "ignored", 300L, GameHud.score);
                PartRigs.Destroy(rotor);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        static T Target<T>(string name) where T : MonoBehaviour
        {
            GameObject target = PartRigs.Piece(name, Vector3.zero, null);
            target.AddComponent<BoxCollider>().isTrigger = true;
            T script = target.AddComponent<T>();
            PartRigs.Source(script);
            return script;
        }

        static int Lit(MonoBehaviour target) { return PartRigs.Get<int>(target, "state"); }

        public static string Targets()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                LightTarget first = Target<LightTarget>("TargetA");
                LightTarget second = Target<LightTarget>("TargetB");
                Frames.Step(1);
                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.3f, 0));
                PartRigs.Enter(first, ball);
                rows.Equal("ball at y 0.3", "stays dark", 0, Lit(first));
                rows.Equal("ball at y 0.3", "no points", 0L, GameHud.score);
                rows.Equal("ball at y 0.3", "not listed", 0, GameHud.litTargets.length);

                ball.transform.position = new Vector3(0, 0.31f, 0);
                PartRigs.Enter(first, ball);
                rows.Equal("ball above", "lit", 1, Lit(first));
                rows.Equal("ball above", "scores", 250L, GameHud.score);
                rows.Equal("ball above", "listed by instance ID", first.gameObject.GetInstanceID().ToString(),
                           GameHud.litTargets.length == 1 ? GameHud.litTargets[0] as string : null);
                PartRigs.Enter(first, ball);
                rows.Equal("lit again while lit", "no points", 250L, GameHud.score);

                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("play stopped", "dark again", 0, Lit(first));
                GameState.isRunning = true;
                PartRigs.Enter(first, ball);
                rows.Equal("relit after a restart", "scores again", 500L, GameHud.score);
                rows.Equal("relit after a restart", "counted once", 1, GameHud.litTargets.length);
                PartRigs.Enter(second, ball);
                rows.Equal("a second target", "counted", 2, GameHud.litTargets.length);
                PartRigs.Enter(second, PartRigs.Ball("Pebble", new Vector3(0, 1, 0)));
                rows.Equal("not the ball", "ignored", 750L, GameHud.score);

                BlinkingTarget blink = Target<BlinkingTarget>("Blinker");
                Frames.Step(1);
                PartRigs.Enter(blink, ball);
                float litAt = Time.time;
                rows.Equal("blinking", "lit", 1, Lit(blink));
                int frames = 0;
                while (Lit(blink) == 1 && frames < PartRigs.FramesFor(14))
                {
                    Frames.Step(1);
                    frames++;
                }
                float darkAt = Time.time;
                rows.True("blinking", "dark on the first frame after 13 s (lit at " + litAt + ", dark at " + darkAt + ")",
                          Lit(blink) == 0 && darkAt - litAt > 13 && darkAt - Time.deltaTime - litAt <= 13);
                PartRigs.Enter(blink, ball);
                rows.Equal("blinking", "lit and scored again", 1250L, GameHud.score);
                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("blinking, play stopped", "dark", 0, Lit(blink));
                PartRigs.Destroy(first);
                PartRigs.Destroy(second);
                PartRigs.Destroy(blink);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        static int Listed(BallAccelerator lane)
        {
            ScriptArray bodies = PartRigs.Get<ScriptArray>(lane, "bodies");
            int count = 0;
            for (int i = 0; i < bodies.length; i++)
                if (bodies[i] as Rigidbody != null)
                    count++;
            return count;
        }

        public static string Accelerator()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject ramp = PartRigs.Piece("Ramp", Vector3.zero, null);
                BallAccelerator lane = PartRigs.Piece("Lane", Vector3.zero, ramp.transform).AddComponent<BallAccelerator>();
                Frames.Step(1);
                float push = lane.pushForce;

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 5, 0));
                PartRigs.Hit(lane, ball);
                PartRigs.Hit(lane, ball);
                rows.Equal("two touches", "each scores", 100L, GameHud.score);
                rows.Equal("two touches", "listed once", 1, Listed(lane));
                rows.True("two touches", "re-parented beside the lane", ball.transform.parent == ramp.transform);

                ball.velocity = new Vector3(3, 0, 0);
                Frames.Step(1);
                rows.True("slower than 6", "pushed along its travel " + PartRigs.Show(ball.velocity),
                          PartRigs.Near(ball.velocity, new Vector3(3 + push, 0, 0), 1e-3f));

                ball.velocity = new Vector3(0, 0, 6);
                Frames.Step(1);
                rows.Equal("exactly 6", "no push", new Vector3(0, 0, 6), ball.velocity);
                rows.Equal("exactly 6", "none needed one: list dropped", 0, Listed(lane));

                PartRigs.Hit(lane, ball);
                ball.velocity = Vector3.zero;
                Frames.Step(1);
                rows.Equal("at rest", "a zero push", Vector3.zero, ball.velocity);
                rows.Equal("at rest", "still listed", 1, Listed(lane));

                ball.transform.position = new Vector3(0, 1, 0);
                Frames.Step(1);
                rows.Equal("back at playfield height", "leaves the list", 0, Listed(lane));
                rows.True("back at playfield height", "not re-parented back", ball.transform.parent == ramp.transform);

                GameState.isRunning = false;
                Rigidbody still = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 5, 0));
                PartRigs.Hit(lane, still);
                still.velocity = new Vector3(1, 0, 0);
                Frames.Step(1);
                rows.Equal("play stopped", "no push", new Vector3(1, 0, 0), still.velocity);
                GameState.isRunning = true;

                BallAccelerator fast = PartRigs.Piece(ContentNames.Objects.FastAcceleratorName, Vector3.zero, ramp.transform).AddComponent<BallAccelerator>();
                Frames.Step(1);
                Rigidbody quick = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 5, 0));
                PartRigs.Hit(fast, quick);
                quick.velocity = new Vector3(10, 0, 0);
                Frames.Step(1);
                rows.True("fast lane at 10", "pushed", quick.velocity.x > 10);
                PartRigs.Destroy(lane);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string LoosePieces()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            GameState.isRunning = false;
            try
            {
                GameObject gate = PartRigs.Piece("Gate", new Vector3(5, 0, 5), null);
                GameObject piece = PartRigs.Piece("Flap", new Vector3(6, 0, 5), gate.transform);
                Rigidbody body = piece.AddComponent<Rigidbody>();
                piece.AddComponent<ResettablePart>();
                Frames.Step(1);
                rows.True("stopped", "kinematic", body.isKinematic);
                GameState.isRunning = true;
                Frames.Step(1);
                rows.True("running", "dynamic", !body.isKinematic);
                piece.transform.localPosition = new Vector3(3, 2, 1);
                piece.transform.localRotation = Quaternion.Euler(90, 0, 0);
                Frames.Step(1);
                rows.Equal("knocked over while running", "left to physics", new Vector3(3, 2, 1), piece.transform.localPosition);

                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("first stopped frame", "back in its place", new Vector3(1, 0, 0), piece.transform.localPosition);
                rows.True("first stopped frame", "upright", PartRigs.Near(piece.transform.localEulerAngles, Vector3.zero, 1e-3f));
                rows.True("first stopped frame", "kinematic", body.isKinematic);

                gate.transform.position = new Vector3(8, 0, 2);
                Frames.Step(1);
                rows.Equal("parent moved in the editor", "offset kept", new Vector3(9, 0, 2), piece.transform.position);
                PartRigs.Destroy(piece.transform);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        static Vector3 CellPosition(int index)
        {
            return new Vector3(-11 + 2 * (index / 24), 0, -23 + 2 * (index % 24));
        }

        static bool Hidden(SwitchablePart tile)
        {
            return tile.GetComponent<BoxCollider>().size.magnitude == 0;
        }

        public static string GridTiles()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            GameState.isRunning = false;
            int[] oldGrid = GameState.gridCells;
            GameState.gridCells = new int[288];
            try
            {
                GameObject group = PartRigs.Piece(ContentNames.Objects.GridContainerName, Vector3.zero, null);
                SwitchablePart[] tiles = new SwitchablePart[2];
                int[] cells = { 5, 30 };
                for (int i = 0; i < 2; i++)
                {
                    GameObject tile = PartRigs.Piece(ContentNames.Objects.GridCellPrefix + cells[i], CellPosition(cells[i]), group.transform);
                    tile.AddComponent<BoxCollider>().size = new Vector3(2, 0.1f, 2);
                    tiles[i] = tile.AddComponent<SwitchablePart>();
                }
                Frames.Step(1);

                GameObject part = PartRigs.Piece("Bumper", CellPosition(5), null);
                PartGroupSwitch grid = part.AddComponent<PartGroupSwitch>();
                grid.cellValue = 7;
                Frames.Step(2);
                rows.True("placed on cell 5", "tile hidden", Hidden(tiles[0]));
                rows.Equal("placed on cell 5", "grid", 7, GameState.gridCells[5]);

                part.transform.position = CellPosition(30);
                Frames.Step(1);
                rows.True("moved to cell 30", "tile 5 shown", !Hidden(tiles[0]) && tiles[0].isOn);
                rows.True("moved to cell 30", "tile 30 hidden", Hidden(tiles[1]));
                rows.Equal("moved to cell 30", "cell 5", 0, GameState.gridCells[5]);
                rows.Equal("moved to cell 30", "cell 30", 7, GameState.gridCells[30]);

                tiles[1].Enable();
                Frames.Step(1);
                rows.True("tile shown by something else", "hidden again", Hidden(tiles[1]));

                part.transform.position = new Vector3(-40, 0, 0);
                Frames.Step(1);
                rows.True("off the grid", "the hidden tile stays hidden", Hidden(tiles[1]));
                rows.Equal("off the grid", "cell 30 kept", 7, GameState.gridCells[30]);

                GameState.isRunning = true;
                part.transform.position = CellPosition(5);
                Frames.Step(1);
                rows.True("while running", "nothing changes", Hidden(tiles[1]) && !Hidden(tiles[0]) && GameState.gridCells[5] == 0);
                GameState.isRunning = false;

                part.transform.position = new Vector3(-40, 0, 0);
                Frames.Step(1);
                Object.DestroyImmediate(part);
                rows.True("removed off the grid", "its tile shown", !Hidden(tiles[1]));
                rows.Equal("removed off the grid", "its cell freed", 0, GameState.gridCells[30]);

                GameObject idle = PartRigs.Piece("Guide", CellPosition(5), null);
                idle.AddComponent<PartGroupSwitch>().active = false;
                Frames.Step(2);
                rows.True("inactive switch", "tile untouched", !Hidden(tiles[0]) && GameState.gridCells[5] == 0);
                Object.DestroyImmediate(idle);
                Object.DestroyImmediate(group);
            }
            finally
            {
                GameState.gridCells = oldGrid;
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        static bool StepUntil(System.Func<bool> done, int frames)
        {
            for (int i = 0; i < frames && !done(); i++)
            {
                Frames.Step(1);
                Thread.Sleep(1);
            }
            return done();
        }

        public static string PlayfieldBuild()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            GameState.isRunning = false;
            int[] oldGrid = GameState.gridCells;
            GameState.gridCells = new int[288];
            GameState.playfieldTextureReady = false;
            try
            {
                GameObject surface = PartRigs.Piece("Playfield", Vector3.zero, null);
                MeshRenderer shown = surface.AddComponent<MeshRenderer>();
                PlayfieldTexture playfield = surface.AddComponent<PlayfieldTexture>();
                Frames.Step(1);
                rows.True("start", "hidden", !shown.enabled);

                playfield.StartCoroutine(playfield.MarkReadyCoroutine());
                Frames.Step(2);
                rows.True("no source", "no build requested", !GameState.playfieldTextureReady);
                rows.True("no source", "nothing shown", !shown.enabled);

                Texture2D mask = new Texture2D(43, 43, 1, false);
                Texture2D big = new Texture2D(44, 44, 1, false);
                playfield.maskTextures = new Texture2D[] { mask, big };
                GameState.gridCells[0] = 1;
                GameState.gridCells[1] = 99;
                GameState.gridCells[2] = -1;
                GameState.gridCells[3] = 2;
                playfield.SetSourceTexture(new Texture2D(64, 128));
                Frames.TakeLog();
                playfield.StartCoroutine(playfield.MarkReadyCoroutine());
                Frames.Step(1);
                rows.True("build requested", "ready flag set", GameState.playfieldTextureReady);
                bool finished = StepUntil(() => !GameState.playfieldTextureReady, 2000);
                string log = Frames.TakeLog();
                rows.True("cells without a usable mask", "the build ends and the flag clears", finished);
                rows.True("cells without a usable mask", "shown", shown.enabled);
                rows.True("cells without a usable mask", "each named in the log:\n" + log,
                          log.Contains("value 99") && log.Contains("value -1") && log.Contains("value 2"));

                playfield.ClearTexture();
                rows.True("cleared", "hidden", !shown.enabled);

                // The level's template is built from without a copy: letting go of the source
                // destroys a picture of the table's own, never the template.
                Texture2D template = new Texture2D(8, 8);
                playfield.templateTexture = template;
                playfield.SetSourceTexture(template);
                playfield.DropSource();
                Frames.Step(1);
                rows.True("template dropped", "kept", template != null && playfield.sourceTexture == null);
                Texture2D own = new Texture2D(8, 8);
                playfield.SetSourceTexture(own);
                playfield.DropSource();
                Frames.Step(1);
                rows.True("own picture dropped", "destroyed", own == null && playfield.sourceTexture == null);
                Object.DestroyImmediate(template);
                Object.DestroyImmediate(surface);
            }
            finally
            {
                GameState.gridCells = oldGrid;
                GameState.playfieldTextureReady = false;
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }
    }
}
