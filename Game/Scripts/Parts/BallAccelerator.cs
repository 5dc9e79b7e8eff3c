using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;
using Object = QuarnEngine.Object;

// A lane or ramp that keeps the balls it took in moving: each listed ball slower than the minimum
// gets an impulse along its travel until it is back at playfield height.
public class BallAccelerator : MonoBehaviour
{
    Rigidbody ballBody;
    ScriptArray bodies;
    Transform cachedTransform;
    public float pushForce = 2.0f;
    int listIndex;
    bool alreadyListed;
    bool noneBoosted;
    float minSpeed;
    public long points = 50;

    void Start()
    {
        ballBody = null;
        cachedTransform = transform;
        bodies = new ScriptArray();
        minSpeed = gameObject.name == ContentNames.Objects.FastAcceleratorName ? 20 : 6;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.Contains(ContentNames.Objects.BallName) || collision.rigidbody == null)
            return;
        ballBody = collision.rigidbody;
        alreadyListed = false;
        GameHud.AddScore(points);
        for (listIndex = 0; listIndex < bodies.length; listIndex++)
        {
            Rigidbody listed = bodies[listIndex] as Rigidbody;
            if (listed != null && listed.GetInstanceID() == ballBody.GetInstanceID())
            {
                alreadyListed = true;
                break;
            }
        }
        if (!alreadyListed)
        {
            ballBody.transform.parent = cachedTransform.parent;
            bodies.Add(ballBody);
        }
    }

    void Update()
    {
        if (!GameState.isRunning)
            return;
        noneBoosted = true;
        for (int i = 0; i < bodies.length; i++)
        {
            Rigidbody listed = bodies[i] as Rigidbody;
            if (listed == null)
                continue;
            ballBody = listed;
            Vector3 velocity = ballBody.velocity;
            if (velocity.magnitude < minSpeed)
            {
                ballBody.AddForce(velocity.normalized * pushForce, ForceMode.Impulse);
                noneBoosted = false;
            }
            float y = ballBody.position.y;
            if (y > 0 && y < 3)
                bodies[i] = null;
        }
        if (noneBoosted)
            bodies.Clear();
    }
}
