using System.Collections;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// The play scene's table: resets the game state, lays out the waiting spare balls and runs the ball
// cycle of a game (spawn, ready, running; the next ball after each drain).
public class TableBuilder : MonoBehaviour
{
    public static bool tableReady;

    public GameObject ballPrefab;
    public GameObject spareBallPrefab;
    public GameObject ball;
    [System.NonSerialized] public ScriptArray spareBalls;

    void Start()
    {
        GameState.isRunning = false;
        GameState.viewReady = false;
        GameState.messageShown = false;
        GameState.ballsLeft = GameState.ballsPerGame;
        tableReady = false;
        GameHud.litTargets = new ScriptArray();
        spareBalls = new ScriptArray();
        for (int i = 0; i < GameState.ballsLeft - 1; i++)
        {
            if (spareBallPrefab == null)
                break;
            GameObject spare = (GameObject)Object.Instantiate(spareBallPrefab, new Vector3(8 - 0.8f * i, 0.75f, -21.6f), Quaternion.identity);
            // Prefabs are stored switched off so that their own scripts never run in the asset file.
            spare.active = true;
            spareBalls.Add(spare);
        }
        StartCoroutine(StartGameCoroutine());
    }

    public IEnumerator StartGameCoroutine()
    {
        GameState.playPhase = 1;
        if (ballPrefab != null)
        {
            ball = (GameObject)Object.Instantiate(ballPrefab, new Vector3(11, 0, -17.6f), Quaternion.identity);
            ball.active = true;
            GameState.ballObject = ball;
        }
        yield return new WaitForSeconds(2);
        tableReady = true;
        yield return new WaitForSeconds(6);
        GameState.isRunning = true;
    }

    // Started on the builder by a drained ball: counts it, takes one spare away (never the drained
    // ball, which rolls aside) and brings the next ball 2 seconds later.
    public IEnumerator NextBallCoroutine()
    {
        GameState.ballsLeft = checked(GameState.ballsLeft - 1);
        if (GameState.ballsLeft <= 0)
            yield break;
        if (spareBalls != null && spareBalls.length > 0)
        {
            Object spare = spareBalls[spareBalls.length - 1] as Object;
            spareBalls.RemoveAt(spareBalls.length - 1);
            if (spare != null)
                Object.Destroy(spare);
        }
        yield return new WaitForSeconds(2);
        StartCoroutine(StartGameCoroutine());
    }
}
