using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnGame;

namespace GameTables
{
    // The ball's drain test and hand-over to another ball, its sound rules and its hit threshold.
    public static class BallTable
    {
        static BallController Ball(string name, Vector3 position)
        {
            GameObject ball = new GameObject(name);
            ball.tag = ContentNames.Levels.TagBall;
            ball.AddComponent<SphereCollider>();
            Rigidbody body = ball.AddComponent<Rigidbody>();
            ball.transform.position = position;
            body.position = position;
            return ball.AddComponent<BallController>();
        }

        // Lost once just past the drain line on the table's side of the plunger lane, never on it.
        public static string Drain()
        {
            var rows = new Rows();
            GameHud.tilted = false;
            Vector3[] places = { new Vector3(9.9f, 0.5f, -20.01f), new Vector3(10, 0.5f, -20.01f), new Vector3(9.9f, 0.5f, -20) };
            bool[] lost = { true, false, false };
            for (int i = 0; i < places.Length; i++)
            {
                GameState.playPhase = 3;
                BallController ball = Ball(ContentNames.Objects.BallName, places[i]);
                Frames.Step(2);
                string row = "at " + places[i];
                rows.Equal(row, "on the table", !lost[i], ball.onTable);
                rows.Equal(row, "balls on the table", lost[i] ? 2 : 3, GameState.playPhase);
                Object.DestroyImmediate(ball.gameObject);
            }

            // While the table is tilted a drained ball is not counted; it is on the step after.
            GameState.playPhase = 3;
            GameHud.tilted = true;
            BallController tilted = Ball(ContentNames.Objects.BallName, places[0]);
            Frames.Step(2);
            rows.Equal("tilted", "balls on the table", 3, GameState.playPhase);
            GameHud.tilted = false;
            Frames.Step(1);
            rows.Equal("tilt over", "balls on the table", 2, GameState.playPhase);
            rows.Equal("tilt over", "on the table", false, tilted.onTable);
            Object.DestroyImmediate(tilted.gameObject);
            return rows.ToString();
        }

        // Of two balls in play, losing one hands the cameras the other: not itself, not a spare
        // that is off the table.
        public static string TwoBalls()
        {
            var rows = new Rows();
            GameHud.tilted = false;
            BallController spare = Ball(ContentNames.Objects.BallName, new Vector3(5, 0.5f, -21.6f));
            BallController lost = Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0));
            BallController other = Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 5));
            Frames.Step(1);
            spare.onTable = false;
            Vector3 drained = new Vector3(0, 0.5f, -20.5f);
            lost.transform.position = drained;
            lost.GetComponent<Rigidbody>().position = drained;
            GameState.playPhase = 2;
            GameState.ballObject = lost.gameObject;
            Frames.Step(1);
            rows.True("spare, lost and other", "the cameras follow the other ball", GameState.ballObject == other.gameObject);
            rows.Equal("spare, lost and other", "balls on the table", 1, GameState.playPhase);
            GameState.ballObject = null;
            return rows.ToString();
        }

        // The followed ball draining hands over to a ball still in play, never to one held in its
        // hole (its controller is off); a ball that is not the followed one leaves it alone.
        public static string FollowedBallDrains()
        {
            var rows = new Rows();
            GameHud.tilted = false;
            Vector3 drained = new Vector3(0, 0.5f, -20.5f);
            string[] cases = { "with another in play", "with another held in its hole", "not the followed one" };
            for (int c = 0; c < cases.Length; c++)
            {
                BallController lost = Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0));
                BallController other = Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 5));
                Frames.Step(1);
                if (c == 1)
                    other.enabled = false;
                GameState.playPhase = 2;
                GameState.ballObject = c == 2 ? other.gameObject : lost.gameObject;
                lost.transform.position = drained;
                lost.GetComponent<Rigidbody>().position = drained;
                Frames.Step(1);
                rows.Equal(cases[c], "lost ball on the table", false, lost.onTable);
                GameObject expected = c == 1 ? lost.gameObject : other.gameObject;
                rows.True(cases[c], "followed ball", GameState.ballObject == expected);
                Object.DestroyImmediate(lost.gameObject);
                Object.DestroyImmediate(other.gameObject);
            }
            GameState.ballObject = null;
            return rows.ToString();
        }

        // A kinematic ball (held by a catcher) is neither capped nor given spin.
        public static string Kinematic()
        {
            var rows = new Rows();
            BallController ball = Ball(ContentNames.Objects.BallName, new Vector3(0, 0.5f, 0));
            Rigidbody body = ball.GetComponent<Rigidbody>();
            Frames.Step(1);
            body.isKinematic = true;
            body.velocity = new Vector3(30, 0, 0);
            Vector3 velocity = body.velocity, spin = body.angularVelocity;
            Frames.Step(2);
            rows.True("kinematic", "velocity kept", (body.velocity - velocity).magnitude == 0);
            rows.True("kinematic", "spin kept", (body.angularVelocity - spin).magnitude == 0);
            Object.DestroyImmediate(ball.gameObject);
            return rows.ToString();
        }

        // Hit sounds start above an impact of 4; the roll's pitch rises with speed and below the
        // playfield; the roll zone follows the height with bands between which it keeps its zone.
        public static string Sounds()
        {
            var rows = new Rows();
            float[] impact = { 4, 4.5f, 6, 10, 4.5f, -8 };
            float[] effects = { 1, 1, 1, 1, 0.5f, 1 };
            bool[] heard = { false, true, true, true, true, false };
            float[] volume = { 0, 0.25f, 1, 3, 0.125f, 0 };
            for (int i = 0; i < impact.Length; i++)
            {
                float v;
                string row = "impact " + impact[i] + " at effects " + effects[i];
                bool sounds = BallController.HitVolume(impact[i], effects[i], out v);
                rows.Equal(row, "heard", heard[i], sounds);
                if (heard[i])
                    rows.Equal(row, "volume", volume[i], v);
            }

            rows.True("speed 25 on the playfield", "pitch 1.1", Mathf.Abs(BallController.RollPitch(25, 0) - 1.1f) < 1e-6f);
            rows.True("speed 25 raised", "pitch 1.1", Mathf.Abs(BallController.RollPitch(25, 1) - 1.1f) < 1e-6f);
            rows.True("speed 25 below", "pitch 1.3", Mathf.Abs(BallController.RollPitch(25, 2) - 1.3f) < 1e-6f);
            rows.True("still", "pitch 0.9", Mathf.Abs(BallController.RollPitch(0, 0) - 0.9f) < 1e-6f);

            float[] heights = { 0.5f, 6, -1, 5, -0.3f, 0.5f, 3 };
            int[] from = { 1, 0, 0, 1, 2, 0, 1 };
            int[] to = { 0, 1, 2, 1, 2, 0, 0 };
            for (int i = 0; i < heights.Length; i++)
                rows.Equal("y " + heights[i] + " from zone " + from[i], "zone", to[i], BallController.RollZoneAt(heights[i], from[i]));
            return rows.ToString();
        }
    }
}
