using QuarnEngine;
using QuarnGame;

// A target on a body that scores when the ball hits it and returns to its pose between games.
public class ScoringTarget : MonoBehaviour
{
    Rigidbody body;
    Transform cachedTransform;
    public long points = 250;
    RestPose rest;

    void Start()
    {
        body = GetComponent<Rigidbody>();
        body.isKinematic = true;
        cachedTransform = transform;
        rest = RestPose.Of(cachedTransform);
    }

    void Update()
    {
        rest.Hold(cachedTransform, body, GameState.isRunning);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (collision.gameObject.name.Contains(ContentNames.Objects.BallName))
            GameHud.AddScore(points);
    }
}
