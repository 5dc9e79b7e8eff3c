using QuarnEngine;
using QuarnGame;

// A trigger that scores when the ball passes through.
public class ScoreTrigger : MonoBehaviour
{
    public long points = 150;

    void OnTriggerEnter(Collider other)
    {
        if (other.gameObject.name.Contains(ContentNames.Objects.BallName))
            GameHud.AddScore(points);
    }
}
