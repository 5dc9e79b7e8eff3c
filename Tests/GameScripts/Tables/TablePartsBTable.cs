using System.Collections;
using QuarnEngine;
using QuarnScript.Lang;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The rest of the playfield under play time: plunger, bumper and scorers, hit sounds, catchers,
    // hole and lock, lift, spinner, ribbon and the table controller. Contacts come in the way the
    // physics reports them; times are game seconds at the play time scale.
    public static class TablePartsBTable
    {
        static int State(MonoBehaviour part, string field) { return PartRigs.Get<int>(part, field); }

        // Waits are measured on the game clock's floats: the frame that ends one is the first whose
        // time is past the wait, give or take the clock's rounding.
        static bool FirstFrameAfter(float elapsed, float wait)
        {
            return elapsed > wait && elapsed <= wait + Time.deltaTime + 1e-3f;
        }

        // Steps frames until `done` holds (at most `limit`); answers how many it took.
        static int StepUntil(System.Func<bool> done, int limit)
        {
            int frames = 0;
            while (!done() && frames < limit)
            {
                Frames.Step(1);
                frames++;
            }
            return frames;
        }

        public static string Plunger()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            GameState.isRunning = false;
            try
            {
                GameObject rod = PartRigs.Piece("Plunger", new Vector3(0, 0, -18.3f), null);
                Rigidbody body = rod.AddComponent<Rigidbody>();
                ConfigurableJoint joint = rod.AddComponent<ConfigurableJoint>();
                GameObject spring = PartRigs.Piece("Spring", Vector3.zero, null);
                PlungerController plunger = rod.AddComponent<PlungerController>();
                plunger.audioSource = PartRigs.Source(plunger);
                plunger.springTransform = spring.transform;
                Frames.Step(1);
                rows.True("stopped", "kinematic", body.isKinematic);
                rows.Equal("stopped", "stiff limit", 200.0f, joint.linearLimit.spring);

                GameState.isRunning = true;
                TouchControls.plungerPulled = true;
                Frames.Step(1);
                float firstFrame = Time.deltaTime;
                rows.True("start and first pull in one frame", "spring " + joint.linearLimit.spring,
                          Mathf.Abs(joint.linearLimit.spring - (160 - firstFrame * 15)) < 1e-3f);
                rows.Equal("start and first pull in one frame", "damper", 10.0f, joint.linearLimit.damper);
                rows.True("pulling", "dynamic", !body.isKinematic);

                rod.transform.localPosition = new Vector3(0, 0, -20);
                Frames.Step(1);
                rows.Equal("pulled past the stop", "held at the deepest point", -19.09f, rod.transform.localPosition.z);

                Frames.Step(PartRigs.FramesFor(160.0f / 15));
                rows.Equal("held past 140/15 s", "spring stays", 20.0f, joint.linearLimit.spring);
                rows.Equal("held past 140/15 s", "pull stops growing", 140.0f, PartRigs.Get<float>(plunger, "pullAmount"));

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, -17.5f));
                PartRigs.Hit(plunger, PartRigs.Contact(ball, Vector3.forward, new Vector3(0, 0, 4), 1));
                TouchControls.plungerPulled = false;
                Frames.Step(1);
                rows.True("released", "ball launched with the full impulse " + PartRigs.Show(ball.velocity),
                          PartRigs.Near(ball.velocity, new Vector3(0, 0, 50 * 0.7f * 140 * 0.04f), 1e-2f));
                rows.Equal("released", "spring", 0.0f, joint.linearLimit.spring);
                rows.Equal("released", "damper", 0.0f, joint.linearLimit.damper);
                Frames.Step(1);
                rows.Equal("frame after the release", "rod back at rest", -18.3f, rod.transform.localPosition.z);
                Frames.Step(1);
                rows.True("at rest", "spring model follows the rod",
                          Mathf.Abs(spring.transform.localScale.z - (0.3f * -18.3f + 6.49f)) < 1e-4f);

                ball.velocity = Vector3.zero;
                TouchControls.plungerPulled = true;
                Frames.Step(2);
                TouchControls.plungerPulled = false;
                Frames.TakeLog();
                Frames.Step(1);
                rows.Equal("released without a ball", "no impulse", Vector3.zero, ball.velocity);
                rows.Equal("released without a ball", "pull over", 0, State(plunger, "pullState"));
                rows.Equal("released without a ball", "no error", "", Frames.TakeLog());
                PartRigs.Destroy(plunger);
                Object.DestroyImmediate(spring);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string BumperPulse()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject post = PartRigs.Piece("Bumper", Vector3.zero, null);
                Transform cap = PartRigs.Piece(ContentNames.Objects.BumperCapName, Vector3.zero, post.transform).transform;
                Bumper bumper = post.AddComponent<Bumper>();
                PartRigs.Source(bumper);
                bumper.spreadAngle = 0;
                Frames.Step(1);

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(1, 0.5f, 0));
                PartRigs.Hit(bumper, PartRigs.Contact(ball, new Vector3(-0.6f, -0.8f, 0), Vector3.zero, 1));
                rows.True("spread 0", "pushed straight back, horizontally " + PartRigs.Show(ball.velocity),
                          PartRigs.Near(ball.velocity, new Vector3(60, 0, 0), 1e-3f));
                rows.Equal("spread 0", "scores", 150L, GameHud.score);

                ball.velocity = Vector3.zero;
                PartRigs.Hit(bumper, PartRigs.Contact(ball, new Vector3(-1, 0, 0), Vector3.zero, 1));
                rows.Equal("during the pulse", "no push", Vector3.zero, ball.velocity);
                rows.Equal("during the pulse", "no points", 150L, GameHud.score);

                float widest = 1;
                int frames = StepUntil(() => { widest = Mathf.Max(widest, cap.localScale.x); return State(bumper, "pulseState") == 0; }, 30);
                rows.Equal("pulse", "cap peaks at 1.1", 1.1f, widest);
                rows.Equal("pulse", "cap back to 1", Vector3.one, cap.localScale);
                rows.True("pulse", "over in about 0.4 s (" + frames + " frames)", frames <= PartRigs.FramesFor(0.4f) + 2);

                bumper.spreadAngle = 50;
                Rigidbody copy = PartRigs.Ball(ContentNames.Objects.BallName + "(Clone)", new Vector3(0, 0.5f, 1));
                PartRigs.Hit(bumper, PartRigs.Contact(copy, new Vector3(0, 0.9f, -0.3f), Vector3.zero, 1));
                Vector3 v = copy.velocity;
                rows.Equal("a copy of the ball", "counts", 300L, GameHud.score);
                rows.True("spread 50", "horizontal push of 60 " + PartRigs.Show(v), v.y == 0 && Mathf.Abs(v.magnitude - 60) < 1e-3f);
                rows.True("spread 50", "within 50 degrees of straight back", Vector3.Dot(v.normalized, Vector3.forward) >= (float)System.Math.Cos(50.001 * System.Math.PI / 180));
                StepUntil(() => State(bumper, "pulseState") == 0, 30);

                PartRigs.Hit(bumper, PartRigs.Contact(ball, new Vector3(-1, 0, 0), Vector3.zero, 0));
                rows.Equal("no contact points", "nothing", 0, State(bumper, "pulseState"));
                PartRigs.Hit(bumper, PartRigs.Contact(PartRigs.Ball("Post", Vector3.zero), new Vector3(-1, 0, 0), Vector3.zero, 1));
                rows.Equal("not the ball", "nothing", 300L, GameHud.score);

                GameHud.score = long.MaxValue;
                PartRigs.Hit(bumper, PartRigs.Contact(ball, new Vector3(-1, 0, 0), Vector3.zero, 1));
                rows.Equal("score at its maximum", "unchanged", long.MaxValue, GameHud.score);
                PartRigs.Destroy(bumper);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string KickerWait()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject host = PartRigs.Piece("Kicker", Vector3.zero, null);
                host.AddComponent<Rigidbody>();
                TorqueKicker kicker = host.AddComponent<TorqueKicker>();
                Frames.Step(1);
                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 1));
                PartRigs.Hit(kicker, ball);
                rows.Equal("contact", "scores", 400L, GameHud.score);
                ball.velocity = new Vector3(0.5f, 0, 0);
                Frames.Step(1);
                rows.True("slow ball on it", "kept at speed 2 " + PartRigs.Show(ball.velocity), PartRigs.Near(ball.velocity, new Vector3(2, 0, 0), 1e-4f));

                PartRigs.Call(kicker, "OnCollisionExit", PartRigs.Contact(ball));
                Frames.Step(PartRigs.FramesFor(5));
                rows.Equal("5 s after the contact ended", "waits", 2, State(kicker, "kickState"));
                Frames.Step(PartRigs.FramesFor(1) + 1);
                rows.Equal("6 s after the contact ended", "pushes again", 0, State(kicker, "kickState"));

                host.transform.localPosition = new Vector3(0, 1, 0);
                PartRigs.Hit(kicker, ball);
                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("play stopped", "back in its pose", Vector3.zero, host.transform.localPosition);
                rows.Equal("play stopped", "state reset", 0, State(kicker, "kickState"));
                PartRigs.Destroy(kicker);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        static void RunToEnd(IEnumerator routine)
        {
            while (routine.MoveNext())
            {
            }
        }

        public static string BouncerSink()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject holder = PartRigs.Piece("Holder", Vector3.zero, null);
                SnappingPart snapping = holder.AddComponent<SnappingPart>();
                snapping.enabled = false;
                GameObject model = PartRigs.Piece("Model", Vector3.zero, holder.transform);
                GameObject post = PartRigs.Piece("Bouncer", Vector3.zero, model.transform);
                GameObject target = PartRigs.Piece("Post", Vector3.zero, post.transform);
                target.AddComponent<BoxCollider>();
                MovingBouncer bouncer = post.AddComponent<MovingBouncer>();
                PartRigs.Source(bouncer);
                bouncer.depths = new float[] { 0.5f, 1 };
                bouncer.variantPositions = new Vector3[] { Vector3.zero, new Vector3(1, 0, 2) };
                bouncer.variantAngles = new Vector3[] { Vector3.zero, new Vector3(0, 90, 0) };
                bouncer.variantColliderSizes = new Vector3[] { Vector3.one, new Vector3(2, 1, 3) };
                bouncer.variantTarget = target.transform;
                Frames.Step(1);

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 1));
                PartRigs.Hit(bouncer, ball);
                rows.Equal("hit", "scores", 180L, GameHud.score);
                Frames.Step(1);
                PartRigs.Hit(bouncer, ball);
                rows.Equal("hit while sinking", "ignored", 180L, GameHud.score);
                StepUntil(() => State(bouncer, "sinkState") == 2, 30);
                rows.Equal("sunk", "at its depth", -0.5f, post.transform.localPosition.y);
                PartRigs.Hit(bouncer, ball);
                rows.Equal("hit while down", "ignored", 180L, GameHud.score);

                StepUntil(() => State(bouncer, "sinkState") == 3, PartRigs.FramesFor(13));
                Frames.Step(1);
                float risen = post.transform.localPosition.y;
                rows.True("rising", "on its way up", risen > -0.5f && risen < 0);
                PartRigs.Hit(bouncer, ball);
                rows.Equal("hit while rising", "sinks again", 1, State(bouncer, "sinkState"));
                Frames.Step(1);
                rows.True("hit while rising", "from where it was", post.transform.localPosition.y < risen && post.transform.localPosition.y >= -0.5f);
                rows.Equal("hit while rising", "scores", 360L, GameHud.score);

                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("play stopped", "back up", Vector3.zero, post.transform.localPosition);

                for (int index = 0; index < 2; index++)
                {
                    string row = "variant " + index;
                    RunToEnd(bouncer.SelectVariant(index));
                    rows.Equal(row, "placement limit", 11.0f + index, snapping.halfWidth);
                    rows.Equal(row, "target position", bouncer.variantPositions[index], target.transform.localPosition);
                    rows.Equal(row, "collider size", bouncer.variantColliderSizes[index], target.GetComponent<BoxCollider>().size);
                }
                string thrown = "";
                try
                {
                    RunToEnd(bouncer.SelectVariant(2));
                }
                catch (System.IndexOutOfRangeException)
                {
                    thrown = "index";
                }
                rows.Equal("variant beyond the arrays", "refused", "index", thrown);
                rows.Equal("variant beyond the arrays", "placement limit kept", 12.0f, snapping.halfWidth);
                PartRigs.Destroy(bouncer);

                // A part placed and given its variant in the same frame: Start has not run yet.
                GameObject placed = PartRigs.Piece("Placed", Vector3.zero, null);
                SnappingPart placedSnapping = placed.AddComponent<SnappingPart>();
                placedSnapping.enabled = false;
                GameObject placedModel = PartRigs.Piece("Model", Vector3.zero, placed.transform);
                GameObject placedPost = PartRigs.Piece("Bouncer", Vector3.zero, placedModel.transform);
                MovingBouncer fresh = placedPost.AddComponent<MovingBouncer>();
                fresh.variantPositions = bouncer.variantPositions;
                fresh.variantAngles = bouncer.variantAngles;
                fresh.variantColliderSizes = bouncer.variantColliderSizes;
                fresh.variantTarget = PartRigs.Piece("Post", Vector3.zero, placedPost.transform).transform;
                string freshThrown = "";
                try
                {
                    RunToEnd(fresh.SelectVariant(1));
                }
                catch (System.Exception e)
                {
                    freshThrown = e.GetType().Name;
                }
                rows.Equal("variant in the placing frame", "thrown", "", freshThrown);
                rows.Equal("variant in the placing frame", "placement limit", 12.0f, placedSnapping.halfWidth);
                PartRigs.Destroy(fresh);

                // The shipped shape: the element right under its snapping root, the part hung under
                // another part. Only its own root widens.
                GameObject outer = PartRigs.Piece("Outer", Vector3.zero, null);
                SnappingPart outerSnapping = outer.AddComponent<SnappingPart>();
                outerSnapping.enabled = false;
                GameObject shipped = PartRigs.Piece("Bouncer", Vector3.zero, outer.transform);
                SnappingPart shippedSnapping = shipped.AddComponent<SnappingPart>();
                shippedSnapping.enabled = false;
                GameObject element = PartRigs.Piece(ContentNames.Objects.ElementChildName, Vector3.zero, shipped.transform);
                element.AddComponent<BoxCollider>();
                MovingBouncer direct = element.AddComponent<MovingBouncer>();
                direct.variantPositions = bouncer.variantPositions;
                direct.variantAngles = bouncer.variantAngles;
                direct.variantColliderSizes = bouncer.variantColliderSizes;
                direct.variantTarget = element.transform;
                RunToEnd(direct.SelectVariant(1));
                rows.Equal("element under its root", "own placement limit", 12.0f, shippedSnapping.halfWidth);
                rows.Equal("element under its root", "outer part's limit kept", 11.0f, outerSnapping.halfWidth);
                PartRigs.Destroy(direct);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string HitSounds()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            GameState.effectsVolume = 0.8f;
            try
            {
                HitSoundReceiver receiver = PartRigs.Piece("Wall", Vector3.zero, null).AddComponent<HitSoundReceiver>();
                PartRigs.Source(receiver);
                HitSound part = PartRigs.Piece("Post", Vector3.zero, null).AddComponent<HitSound>();
                PartRigs.Source(part);
                Frames.Step(1);
                Frames.TakeLog();
                receiver.gameObject.SendMessage(ContentNames.Objects.PlayHitSound, new float[] { 0.5f, 1.2f });
                receiver.PlayHitSound(new float[] { 0.5f });
                receiver.PlayHitSound(null);
                rows.Equal("{volume, pitch}, one element and none", "taken without error", "", Frames.TakeLog());

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 1));
                float[] impacts = { 5, 4, 6 };
                float[] volumes = { 0.4f, -1, 0.8f };
                for (int i = 0; i < impacts.Length; i++)
                {
                    PartRigs.Set(part, "lastVolume", -1.0f);
                    PartRigs.Hit(part, PartRigs.Contact(ball, new Vector3(0, 0, 3), new Vector3(0, 0, impacts[i]), 1));
                    rows.True("impact " + impacts[i], "volume " + volumes[i], Mathf.Abs(PartRigs.Get<float>(part, "lastVolume") - volumes[i]) < 1e-5f);
                }
                PartRigs.Set(part, "lastVolume", -1.0f);
                PartRigs.Hit(part, PartRigs.Contact(PartRigs.Ball("Flipper", Vector3.zero), Vector3.forward, new Vector3(0, 0, 50), 1));
                rows.Equal("not the ball", "silent", -1.0f, PartRigs.Get<float>(part, "lastVolume"));
                PartRigs.Hit(part, PartRigs.Contact(ball, Vector3.forward, new Vector3(0, 0, 50), 0));
                rows.Equal("no contact points", "silent", -1.0f, PartRigs.Get<float>(part, "lastVolume"));
                PartRigs.Destroy(receiver);
                PartRigs.Destroy(part);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string Catchers()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                // The lift pocket: from below only.
                BallCatcher pocket = PartRigs.Piece("Pocket", new Vector3(0, 1, 0), null).AddComponent<BallCatcher>();
                Frames.Step(1);
                Rigidbody below = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0.3f, 0.5f, 0.2f));
                PartRigs.Enter(pocket, below);
                rows.True("pocket, ball below", "centred " + PartRigs.Show(below.transform.position),
                          PartRigs.Near(below.transform.position, new Vector3(0, 0.5f, 0), 1e-5f));
                rows.True("pocket, ball below", "thrown up, free", PartRigs.Near(below.velocity, new Vector3(0, 8, 0), 1e-4f) &&
                          !below.isKinematic && below.transform.parent == null);
                Rigidbody above = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0.3f, 1.5f, 0.2f));
                PartRigs.Enter(pocket, above);
                rows.True("pocket, ball above", "ignored", above.velocity.magnitude == 0 && above.transform.position.x == 0.3f);
                rows.Equal("pocket", "no points", 0L, GameHud.score);

                // The shuttle: one ball at a time, fired along its base's forward axis.
                GameObject stand = PartRigs.Piece("Stand", Vector3.zero, null);
                stand.transform.rotation = Quaternion.Euler(0, 90, 0);
                GameObject mount = PartRigs.Piece("Mount", Vector3.zero, stand.transform);
                ShuttleCatcher shuttle = PartRigs.Piece("Shuttle", Vector3.zero, mount.transform).AddComponent<ShuttleCatcher>();
                Frames.Step(1);
                Rigidbody held = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(5, 0.5f, 5));
                held.transform.parent = pocket.transform;
                PartRigs.Hit(shuttle, held);
                rows.True("shuttle, a ball held elsewhere", "refused", held.transform.parent == pocket.transform && GameHud.score == 0);
                Rigidbody first = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.55f, 1));
                PartRigs.Hit(shuttle, first);
                rows.True("shuttle after a refusal", "takes the next ball", first.isKinematic && first.transform.parent == shuttle.transform);
                rows.Equal("shuttle", "scores", 250L, GameHud.score);
                Rigidbody second = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.55f, -1));
                PartRigs.Hit(shuttle, second);
                rows.True("shuttle while carrying", "no second ball", second.transform.parent == null && GameHud.score == 250);
                StepUntil(() => State(shuttle, "catchState") == 2, PartRigs.FramesFor(5));
                rows.True("shuttle at its hold point", "fired along the base's forward axis " + PartRigs.Show(first.velocity),
                          PartRigs.Near(first.velocity, new Vector3(450, 0, 0), 1e-2f) && first.transform.parent == null && !first.isKinematic);
                PartRigs.Hit(shuttle, second);
                rows.True("shuttle cooling down", "no second ball", second.transform.parent == null);
                Frames.Step(PartRigs.FramesFor(0.5f) + 1);
                PartRigs.Hit(shuttle, second);
                rows.True("shuttle cooled down", "takes the next ball", second.transform.parent == shuttle.transform);

                // The turntable: draws the ball in and throws it up; scatters a ball held elsewhere.
                RotatingCatcher table = PartRigs.Piece("Turntable", new Vector3(10, 0, 0), null).AddComponent<RotatingCatcher>();
                Frames.Step(1);
                Rigidbody spun = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(10.5f, 0.5f, 0.5f));
                PartRigs.Hit(table, spun);
                rows.True("turntable", "captured at height 1", spun.isKinematic && spun.transform.parent == table.transform &&
                          Mathf.Abs(spun.transform.position.y - 1) < 1e-5f);
                long before = GameHud.score;
                StepUntil(() => State(table, "catchState") != 1, PartRigs.FramesFor(3));
                rows.True("turntable at its centre", "thrown straight up " + PartRigs.Show(spun.velocity),
                          PartRigs.Near(spun.velocity, new Vector3(0, 350, 0), 1e-2f) && spun.transform.parent == null);
                Frames.Step(1);
                Rigidbody inside = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(9.5f, 0.5f, 9.5f));
                PartRigs.Hit(table, inside);
                inside.transform.localPosition = new Vector3(-0.5f, 1, -0.5f);
                Frames.Step(1);
                rows.True("turntable, ball past the centre", "thrown on the next frame", inside.transform.parent == null && inside.velocity.y > 0);
                Frames.Step(1);
                Rigidbody carried = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(10, 0.5f, 1));
                carried.transform.parent = stand.transform;
                before = GameHud.score;
                PartRigs.Hit(table, carried);
                Vector3 s = carried.velocity;
                rows.True("turntable, a ball held elsewhere", "scattered sideways, let go " + PartRigs.Show(s),
                          s.y == 0 && s.magnitude <= 35.0001f && carried.transform.parent == null);
                rows.Equal("turntable, a ball held elsewhere", "no points", before, GameHud.score);

                // The sled: holds the ball for its hold time, then waits as long again.
                GameObject rail = PartRigs.Piece("Rail", new Vector3(-10, 0, 0), null);
                SlidingCatcher sled = PartRigs.Piece("Sled", new Vector3(-10, 0, 0), rail.transform).AddComponent<SlidingCatcher>();
                PartRigs.Source(sled);
                Frames.Step(1);
                Rigidbody slid = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(-10, 0.5f, -1));
                PartRigs.Hit(sled, slid);
                float caught = Time.time;
                int frames = StepUntil(() => State(sled, "catchState") == 2, PartRigs.FramesFor(3));
                float released = Time.time;
                rows.True("sled", "releases on the first frame after 2 s (" + (released - caught) + ")", FirstFrameAfter(released - caught, 2));
                rows.True("sled", "fired backwards " + PartRigs.Show(slid.velocity),
                          PartRigs.Near(slid.velocity, new Vector3(0, 0, -100), 1e-2f) && slid.transform.parent == null);
                Rigidbody next = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(-10, 0.5f, -1));
                Frames.Step(PartRigs.FramesFor(1));
                PartRigs.Hit(sled, next);
                rows.True("sled 1 s after a release", "no ball taken", next.transform.parent == null);
                Frames.Step(PartRigs.FramesFor(1) + 1);
                PartRigs.Hit(sled, next);
                rows.True("sled 2 s after a release", "takes the next ball", next.transform.parent == sled.transform);

                // The push trigger: parked while stopped, pulls a ball above 0.4 to its centre.
                PushTrigger push = PartRigs.Piece("Push", new Vector3(20, 0, 0), null).AddComponent<PushTrigger>();
                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("push trigger, stopped", "parked", 1000.0f, push.transform.localPosition.y);
                GameState.isRunning = true;
                Frames.Step(1);
                rows.Equal("push trigger, running", "in place", new Vector3(20, 0, 0), push.transform.localPosition);
                Rigidbody low = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(21, 0.4f, 0));
                low.velocity = new Vector3(5, 0, 0);
                PartRigs.Enter(push, low);
                rows.Equal("push trigger, ball at 0.4", "nothing", new Vector3(5, 0, 0), low.velocity);
                low.transform.position = new Vector3(21, 0.5f, 0);
                PartRigs.Enter(push, low);
                rows.True("push trigger, ball above 0.4", "stopped and pulled in " + PartRigs.Show(low.velocity),
                          PartRigs.Near(low.velocity, new Vector3(-25, 0, 0), 1e-3f));
                GameState.isRunning = false;
                low.velocity = new Vector3(5, 0, 0);
                PartRigs.Enter(push, low);
                rows.Equal("push trigger, stopped", "nothing", new Vector3(5, 0, 0), low.velocity);
                foreach (Component c in new Component[] { pocket, stand.transform, table, rail.transform, push })
                    PartRigs.Destroy(c);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        static KickoutHole Hole(string name, Vector3 position)
        {
            GameObject plate = PartRigs.Piece(name, position, null);
            plate.AddComponent<Rigidbody>();
            KickoutHole hole = plate.AddComponent<KickoutHole>();
            PartRigs.Source(hole);
            return hole;
        }

        // A spare ball as the hole keeps one after its start-up (which counts the tagged balls: the
        // fixture defines no tags).
        static Rigidbody KeepSpare(KickoutHole hole)
        {
            Rigidbody extra = PartRigs.Ball(ContentNames.Objects.BallName, hole.transform.position + new Vector3(0, 0.4f, 0));
            extra.transform.parent = hole.transform;
            extra.isKinematic = true;
            extra.gameObject.AddComponent<BallController>().enabled = false;
            PartRigs.Set(hole, "extraBall", extra);
            PartRigs.Set(hole, "extraBallPosition", extra.transform.localPosition);
            PartRigs.Set(hole, "ready", false);
            return extra;
        }

        public static string HoleHold()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            int oldMaxBalls = GameState.maxBalls;
            try
            {
                GameState.playPhase = 1;
                GameState.maxBalls = 3;
                KickoutHole hole = Hole("Hole", Vector3.zero);
                Frames.Step(1);
                Rigidbody low = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0, 0));
                PartRigs.Hit(hole, low);
                rows.True("ball at y 0", "not taken", !low.isKinematic && GameHud.score == 0);

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.3f, 0));
                PartRigs.Hit(hole, ball);
                float caught = Time.time;
                rows.True("capture", "held", ball.isKinematic);
                rows.Equal("capture", "scores", 230L, GameHud.score);
                StepUntil(() => !ball.isKinematic, PartRigs.FramesFor(13));
                float kicked = Time.time;
                rows.True("hold", "kicks on the first frame after 12 s (" + (kicked - caught) + ")", FirstFrameAfter(kicked - caught, 12));
                rows.True("kick", "straight up " + PartRigs.Show(ball.velocity), PartRigs.Near(ball.velocity, new Vector3(0, 100, 0), 1e-2f));

                Rigidbody next = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.3f, 0));
                Frames.Step(PartRigs.FramesFor(0.5f));
                PartRigs.Hit(hole, next);
                rows.True("0.5 s after the kick", "not taken", !next.isKinematic);
                Frames.Step(PartRigs.FramesFor(0.5f) + 1);
                next.transform.position = new Vector3(2, 0.3f, 0);
                PartRigs.Hit(hole, next);
                rows.True("1 s after the kick", "taken", next.isKinematic);
                Frames.Step(PartRigs.FramesFor(12) + 1);
                rows.True("held away from the plate", "let go at the hold's end, without a kick",
                          !next.isKinematic && next.velocity.magnitude == 0);

                // Multi-ball: a capture here releases the linked hole's spare ball.
                KickoutHole spareHole = Hole("SpareHole", new Vector3(5, 0, 0));
                KickoutHole feeder = Hole("Feeder", new Vector3(-5, 0, 0));
                feeder.linkedHole = spareHole;
                Frames.Step(1);
                Rigidbody spare = KeepSpare(spareHole);
                Rigidbody fed = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(-5, 0.3f, 0));
                PartRigs.Hit(feeder, fed);
                rows.Equal("linked capture", "a second ball in play", 2, GameState.playPhase);
                PartRigs.Hit(feeder, fed);
                StepUntil(() => !spare.isKinematic, PartRigs.FramesFor(13));
                rows.True("linked capture", "spare kicked into play", !spare.isKinematic && spare.transform.parent == null &&
                          spare.GetComponent<BallController>().enabled && spare.velocity.y > 0);
                rows.Equal("linked capture", "released once", 2, GameState.playPhase);
                spare.transform.position = new Vector3(0, 0.5f, 30);
                GameState.isRunning = false;
                Frames.Step(1);
                rows.True("play stopped", "spare parked again", spare.isKinematic && spare.transform.parent == spareHole.transform &&
                          PartRigs.Near(spare.transform.position, new Vector3(5, 0.4f, 0), 1e-4f) && !spare.GetComponent<BallController>().enabled);
                foreach (Component c in new Component[] { hole, spareHole, feeder, spare })
                    PartRigs.Destroy(c);
            }
            finally
            {
                GameState.maxBalls = oldMaxBalls;
                GameState.playPhase = 0;
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string BallLock()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                TimedBallLock lockPart = PartRigs.Piece("Lock", Vector3.zero, null).AddComponent<TimedBallLock>();
                Frames.Step(1);
                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(2, 0.7f, 0));
                PartRigs.Hit(lockPart, ball);
                float caught = Time.time;
                string[] parts = ball.name.Split(ContentNames.Objects.BallLockSeparator[0]);
                rows.True("held", "named phase, time and former name: " + ball.name,
                          parts.Length == 3 && parts[0] == "1" && parts[2] == ContentNames.Objects.BallName);
                rows.True("held", "kinematic on the lock", ball.isKinematic && ball.transform.parent == lockPart.transform);
                PartRigs.Hit(lockPart, ball);
                rows.Equal("held ball touching again", "scored once", 250L, GameHud.score);

                StepUntil(() => !ball.isKinematic, PartRigs.FramesFor(9));
                float released = Time.time;
                Vector3 v = ball.velocity;
                Vector3 outward = ball.transform.position;
                outward.y = 0;
                rows.True("release", "on the first frame after 8 s (" + (released - caught) + ")", FirstFrameAfter(released - caught, 8));
                rows.Equal("release", "from height 0.52", 0.52f, ball.transform.position.y);
                rows.True("release", "outward, flat, 90 " + PartRigs.Show(v),
                          v.y == 0 && Mathf.Abs(v.magnitude - 90) < 1e-2f && Vector3.Dot(v.normalized, outward.normalized) > 0.999f);
                rows.True("release", "phase 2: " + ball.name, ball.name.StartsWith(ContentNames.Objects.LockReleasedPrefix));
                StepUntil(() => ball.name == ContentNames.Objects.BallName, PartRigs.FramesFor(1));
                rows.True("0.5 s after release", "its name back (" + (Time.time - released) + ")",
                          ball.name == ContentNames.Objects.BallName && Time.time - released > 0.5f);

                Rigidbody renamed = PartRigs.Ball("My" + ContentNames.Objects.BallName, new Vector3(0, 0.7f, 2));
                PartRigs.Hit(lockPart, renamed);
                renamed.name = ContentNames.Objects.BallName + "Copy";
                Frames.Step(1);
                rows.True("a held ball renamed elsewhere", "let go with its former name",
                          renamed.name == "My" + ContentNames.Objects.BallName && !renamed.isKinematic && renamed.transform.parent == null);
                PartRigs.Destroy(lockPart);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string LiftCarry()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject partRoot = PartRigs.Piece("Lift", Vector3.zero, null);
                TablePart part = partRoot.AddComponent<TablePart>();
                GameObject top = PartRigs.Piece("Top", new Vector3(0, 0, 10), null);
                GameObject anchor = PartRigs.Piece(ContentNames.Objects.AnchorName, new Vector3(0, 0, 10), top.transform);
                BallLift carrier = anchor.AddComponent<BallLift>();
                part.partner = top;
                GameObject gate = PartRigs.Piece(ContentNames.Objects.LiftSiblingName, new Vector3(1, 0, 0), partRoot.transform);
                BallLift entry = PartRigs.Piece("Entry", Vector3.zero, partRoot.transform).AddComponent<BallLift>();
                Frames.Step(1);

                Rigidbody first = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0.5f));
                PartRigs.Hit(entry, first);
                rows.True("capture", "handed to the anchor's lift", first.isKinematic && first.transform.parent == anchor.transform);
                rows.Equal("capture", "named for phase 0", ContentNames.Objects.BallName + ContentNames.Objects.BallLockSeparator + "0", first.name);
                rows.Equal("capture", "scores", 250L, GameHud.score);
                Frames.Step(3);
                Rigidbody second = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0.5f));
                PartRigs.Hit(entry, second);

                string suffix = ContentNames.Objects.BallLockSeparator;
                int firstAt1 = StepUntil(() => first.name.EndsWith(suffix + "1"), 120);
                rows.True("carry", "first waypoint reached", first.name.EndsWith(suffix + "1"));
                StepUntil(() => first.name.EndsWith(suffix + "2"), 120);
                rows.True("carry", "second waypoint reached", first.name.EndsWith(suffix + "2"));
                StepUntil(() => first.transform.parent == null, 120);
                rows.True("first ball", "dropped free at the release point " + PartRigs.Show(first.transform.position),
                          PartRigs.Near(first.transform.position, new Vector3(0, 1.55f, 10 - 2.4f), 1e-4f) && !first.isKinematic);
                rows.Equal("first ball", "its name back", ContentNames.Objects.BallName, first.name);
                rows.True("second ball", "carried on its own", second.transform.parent == anchor.transform);
                StepUntil(() => second.transform.parent == null, 360);
                rows.True("second ball", "dropped free too", !second.isKinematic && second.name == ContentNames.Objects.BallName);
                rows.True("first waypoint", "reached in a few frames (" + firstAt1 + ")", firstAt1 > 1);

                Rigidbody odd = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0.5f));
                PartRigs.Hit(entry, odd);
                odd.name = ContentNames.Objects.BallName + suffix + "x";
                Frames.Step(1);
                rows.True("a carried ball renamed elsewhere", "let go, its name cut back",
                          odd.transform.parent == null && !odd.isKinematic && odd.name == ContentNames.Objects.BallName);

                part.partner = gate;
                BallLift orphan = PartRigs.Piece("Entry2", Vector3.zero, partRoot.transform).AddComponent<BallLift>();
                Frames.Step(1);
                Rigidbody stray = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0.5f));
                PartRigs.Hit(orphan, stray);
                rows.True("no lift at the anchor", "ball let go", !stray.isKinematic && stray.transform.parent == null);

                gate.transform.localPosition = new Vector3(5, 5, 5);
                GameState.isRunning = false;
                Frames.Step(1);
                rows.Equal("play stopped", "gate back in place", new Vector3(1, 0, 0), gate.transform.localPosition);
                PartRigs.Destroy(part);
                PartRigs.Destroy(carrier);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string SpinnerGate()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            try
            {
                GameObject gate = PartRigs.Piece("Gate", Vector3.zero, null);
                Rigidbody body = gate.AddComponent<Rigidbody>();
                BoxCollider box = gate.AddComponent<BoxCollider>();
                Spinner spinner = gate.AddComponent<Spinner>();
                spinner.variantCollider = box;
                spinner.variantCenters = new Vector3[] { Vector3.zero, new Vector3(0, 0.5f, 0) };
                spinner.variantSizes = new Vector3[] { Vector3.one, new Vector3(2, 1, 0.2f) };
                Frames.Step(2);
                rows.True("running", "dynamic", !body.isKinematic);

                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 1));
                PartRigs.Hit(spinner, ball);
                PartRigs.Hit(spinner, ball);
                rows.Equal("contacts", "each scores", 400L, GameHud.score);

                ball.velocity = new Vector3(0.2f, 0, 0);
                PartRigs.Call(spinner, "OnCollisionStay", PartRigs.Contact(ball, new Vector3(0, 0, 1), Vector3.zero, 1));
                rows.True("ball resting on it", "pushed along the contact normal", PartRigs.Near(ball.velocity, new Vector3(0.2f, 0, 6), 1e-4f));
                rows.True("ball resting on it", "swing tracking off", !PartRigs.Get<bool>(spinner, "armed"));
                Frames.Step(PartRigs.FramesFor(1) - 1);
                rows.True("0.9 s later", "still off", !PartRigs.Get<bool>(spinner, "armed"));
                Frames.Step(2);
                rows.True("1 s later", "on again", PartRigs.Get<bool>(spinner, "armed"));
                ball.velocity = new Vector3(0, 0, 0.5f);
                PartRigs.Call(spinner, "OnCollisionStay", PartRigs.Contact(ball, new Vector3(0, 0, 1), Vector3.zero, 1));
                rows.Equal("ball at 0.5", "not pushed", new Vector3(0, 0, 0.5f), ball.velocity);

                body.angularVelocity = new Vector3(3, 0, 0);
                gate.transform.localEulerAngles = new Vector3(10, 0, 0);
                Frames.Step(1);
                rows.True("swinging", "left alone", body.angularVelocity.magnitude > 0);
                gate.transform.localEulerAngles = new Vector3(350, 0, 0);
                body.angularVelocity = new Vector3(3, 0, 0);
                Frames.Step(1);
                rows.Equal("full swing", "stopped", Vector3.zero, body.angularVelocity);

                spinner.SelectVariant(1);
                rows.Equal("variant 1", "collider centre", new Vector3(0, 0.5f, 0), box.center);
                rows.Equal("variant 1", "collider size", new Vector3(2, 1, 0.2f), box.size);
                float[] spins = { 0.4f, 0.6f };
                bool[] stopped = { true, false };
                for (int i = 0; i < spins.Length; i++)
                {
                    body.angularVelocity = new Vector3(spins[i], 0, 0);
                    Frames.Step(1);
                    rows.Equal("variant 1 at " + spins[i], "stopped", stopped[i], body.angularVelocity.magnitude == 0);
                }

                gate.transform.localEulerAngles = new Vector3(45, 0, 0);
                GameState.isRunning = false;
                Frames.Step(1);
                rows.True("play stopped", "kinematic at rest", body.isKinematic && PartRigs.Near(gate.transform.localEulerAngles, Vector3.zero, 1e-3f));
                PartRigs.Destroy(spinner);
            }
            finally
            {
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string Ribbon()
        {
            var rows = new Rows();
            GameObject host = new GameObject("Ribbon");
            TrailRibbon ribbon = host.AddComponent<TrailRibbon>();
            Frames.Step(1);
            PartRigs.Call(ribbon, "Rebuild");
            Mesh first = host.GetComponent<MeshFilter>().sharedMesh;
            PartRigs.Call(ribbon, "Rebuild");
            Frames.Step(1);
            // Rebuilds refill one mesh: a new mesh per rebuild would pile up (or, destroyed, be garbage).
            rows.True("rebuilt", "the same mesh, refilled", first != null && host.GetComponent<MeshFilter>().sharedMesh == first);
            rows.Equal("rebuilt", "three points, three corners each", 9, host.GetComponent<MeshFilter>().sharedMesh.vertexCount);
            ribbon.points = new TrailPoint[] {
                new TrailPoint(new Vector3(0, 0, 0), 1, Color.white), new TrailPoint(new Vector3(1, 0, 0), 1, Color.white),
                new TrailPoint(new Vector3(2, 0, 0), 1, Color.white), new TrailPoint(new Vector3(3, 0, 1), 1, Color.white) };
            PartRigs.Call(ribbon, "Rebuild");
            rows.Equal("longer path", "the refilled mesh takes the new length", 12, first.vertexCount);
            ribbon.points = new TrailPoint[] { new TrailPoint(Vector3.zero, 1, Color.white) };
            Frames.Step(1);
            rows.True("one point", "invisible", !host.GetComponent<MeshRenderer>().enabled);
            Object.DestroyImmediate(host);
            return rows.ToString();
        }

        public static string TableNudge()
        {
            var rows = new Rows();
            PartRigs.StartPlay();
            bool oldViewReady = GameState.viewReady;
            try
            {
                GameState.viewReady = true;
                GameHud.tilted = false;
                TableController table = PartRigs.Piece("TableRoot", Vector3.zero, null).AddComponent<TableController>();
                PartRigs.Source(table);
                // A placed part stands at the scene root; the table carries it.
                GameObject part = PartRigs.Piece("Bumper~2~0", new Vector3(2, 0, 5), null);
                table.Carry(part.transform);
                Frames.Step(1);

                TouchControls.nudgeRequested = true;
                Frames.Step(1);
                rows.True("shake", "the table moves forward", table.transform.position.z > 0);
                rows.True("shake", "the part moves with it " + PartRigs.Show(part.transform.position),
                          PartRigs.Near(part.transform.position, new Vector3(2, 0, 5 + table.transform.position.z), 1e-4f));
                rows.True("shake", "request taken", !TouchControls.nudgeRequested);
                int frames = StepUntil(() => State(table, "nudgeState") == 0, 20);
                rows.Equal("shake", "back at rest", 0.0f, table.transform.position.z);
                rows.True("shake", "the part back at rest " + PartRigs.Show(part.transform.position),
                          PartRigs.Near(part.transform.position, new Vector3(2, 0, 5), 1e-4f));
                Object.DestroyImmediate(part);
                rows.True("shake", "out and back in about 0.3 s (" + frames + " frames)", frames <= PartRigs.FramesFor(0.3f) + 2);

                // Slot 0 holds the third nudge of the group before: the first group compares with time 0.
                bool tiltFirstGroup = Time.time >= 5;
                for (int i = 0; i < 2; i++)
                {
                    TouchControls.nudgeRequested = true;
                    Frames.Step(1);
                    StepUntil(() => State(table, "nudgeState") == 0, 20);
                }
                rows.Equal("three nudges", "tilt only within 5 s of time 0", !tiltFirstGroup, PartRigs.Get<bool>(table, "resetBall"));
                PartRigs.Set(table, "resetBall", false);
                for (int i = 0; i < 3; i++)
                {
                    TouchControls.nudgeRequested = true;
                    Frames.Step(1);
                    StepUntil(() => State(table, "nudgeState") == 0, 20);
                }
                rows.True("three more close nudges", "tilt", PartRigs.Get<bool>(table, "resetBall"));

                GameState.ballsLeft = 0;
                GameState.ballObject = null;
                Frames.TakeLog();
                Frames.Step(2);
                rows.Equal("tilt between balls", "no error", "", Frames.TakeLog());
                rows.True("tilt between balls", "reset kept pending", PartRigs.Get<bool>(table, "resetBall"));
                // The drained ball may still be the followed one: it stays where it rolled, and the
                // tilt is taken without waiting to take the next ball from the lane.
                GameState.ballsLeft = 1;
                Rigidbody lost = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(-3, 0.5f, -21));
                BallController lostController = lost.gameObject.AddComponent<BallController>();
                lostController.enabled = false;
                lostController.onTable = false;
                GameState.ballObject = lost.gameObject;
                PartRigs.Set(table, "inPlayLevel", true);
                Frames.Step(2);
                rows.True("tilt after a drain", "the lost ball is not brought back " + PartRigs.Show(lost.position),
                          lost.position.z < -20.5f);
                rows.True("tilt after a drain", "reset consumed", !PartRigs.Get<bool>(table, "resetBall"));
                rows.True("tilt after a drain", "tilted", GameHud.tilted);
                Object.DestroyImmediate(lost.gameObject);
                GameHud.tilted = false;
                Rigidbody ball = PartRigs.Ball(ContentNames.Objects.BallName, new Vector3(11, 0.5f, -17.6f));
                GameState.ballObject = ball.gameObject;
                Frames.Step(1);
                rows.True("next ball after a tilt between balls", "stays in the lane " + PartRigs.Show(ball.position),
                          ball.position.x > 10);
                // A tilt with a ball in play puts it back above the drain.
                ball.position = new Vector3(3, 0.5f, 4);
                ball.velocity = new Vector3(1, 2, 3);
                PartRigs.Set(table, "resetBall", true);
                Frames.Step(1);
                rows.True("tilt in play", "put back " + PartRigs.Show(ball.position),
                          PartRigs.Near(ball.position, new Vector3(0, 0.6f, -19), 1e-4f) && ball.velocity.magnitude == 0);
                rows.True("tilt in play", "reset consumed", !PartRigs.Get<bool>(table, "resetBall"));

                GameHud.tilted = true;
                TouchControls.nudgeRequested = true;
                Frames.Step(1);
                rows.True("tilted", "no nudge", State(table, "nudgeState") == 0 && table.transform.position.z == 0);
                PartRigs.Destroy(table);
            }
            finally
            {
                GameState.viewReady = oldViewReady;
                GameState.ballObject = null;
                GameState.ballsLeft = 0;
                GameHud.tilted = false;
                PartRigs.EndPlay();
            }
            return rows.ToString();
        }

        public static string SkinSwitcher()
        {
            var rows = new Rows();
            int oldSkin = GameState.skinIndex;
            try
            {
                GameState.skinIndex = 0;
                GameObject host = PartRigs.Piece("Skinned", Vector3.zero, null);
                host.AddComponent<MeshRenderer>();
                SkinMaterialSwitcher switcher = host.AddComponent<SkinMaterialSwitcher>();
                switcher.primaryMaterials = new Material[1];
                switcher.secondaryMaterials = new Material[1];
                Frames.Step(1);
                GameState.skinIndex = 2;
                Frames.Step(1);
                rows.True("skin beyond the arrays", "stops following", !PartRigs.Get<bool>(switcher, "skinReady"));
                GameState.skinIndex = 0;
                Frames.Step(1);
                rows.Equal("skin back in range", "still not followed", 2, PartRigs.Get<int>(switcher, "appliedSkin"));
                Object.DestroyImmediate(host);
            }
            finally
            {
                GameState.skinIndex = oldSkin;
            }
            return rows.ToString();
        }
    }
}
