using System.Collections;
using QuarnEngine;

// Loads level 1 again and again (QUARN_E2E_LEVEL_LOADS times). Before each load it starts 20 short
// coroutines, each of which waits one frame and ends; their handles are dropped at once, so only
// the handles' finalizers free the native records. Survives the loads itself; says when it is done
// and then waits to be stopped.
public class FlatProbe : MonoBehaviour
{
    int loads;
    int target;
    int finished;
    int frame;

    void Start()
    {
        DontDestroyOnLoad(gameObject);
        target = int.Parse(System.Environment.GetEnvironmentVariable("QUARN_E2E_LEVEL_LOADS"));
    }

    IEnumerator WaitAFrame()
    {
        yield return null;
        finished++;
    }

    void Update()
    {
        frame++;
        if (loads > target)
            return;
        if (loads == target)
        {
            Debug.Log("FlatProbe done: " + loads + " level loads, " + finished + " coroutines finished");
            loads++;
            return;
        }
        // Odd frames start the coroutines, even ones load the level once they have ended.
        if (frame % 2 == 1)
        {
            for (int i = 0; i < 20; i++)
                StartCoroutine(WaitAFrame());
            return;
        }
        loads++;
        Application.LoadLevel(1);
    }
}
