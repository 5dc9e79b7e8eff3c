using QuarnEngine;

// Ends a game quickly the way play does: each ball in play is moved past the drain line, where its
// own drain test takes it and the table builder brings the next; before the first, `points` are
// scored as a scoring part would.
public static class BallDrain
{
    static bool scored;

    public static void Step(long points)
    {
        if (!GameState.isRunning || GameState.ballObject == null)
            return;
        BallController ball = GameState.ballObject.GetComponent<BallController>();
        Rigidbody body = GameState.ballObject.GetComponent<Rigidbody>();
        if (ball == null || body == null || !ball.onTable)
            return;
        if (!scored)
        {
            scored = true;
            GameHud.AddScore(points);
        }
        body.position = new Vector3(0, 0.5f, -21);
    }

    // The next game scores again.
    public static void Reset()
    {
        scored = false;
    }
}
