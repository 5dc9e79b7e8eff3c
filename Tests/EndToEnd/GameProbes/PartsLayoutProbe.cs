using System;
using System.Collections;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

// Opens the player's own layout "PartsRun" on the played table; once play runs, rolls a ball into
// each placed part in name order (from 3 units before it, along its forward axis) until the part
// has scored, and logs "parts-layout <name> score <points>", then "parts-layout done <placed>".
public class PartsLayoutProbe : MonoBehaviour
{
    const string LayoutName = "PartsRun";
    int frames;
    bool started;

    void Update()
    {
        frames++;
        if (Application.loadedLevelName != ContentNames.Levels.LevelPlay)
        {
            if (frames == 10)
            {
                GameState.tableName = LayoutName;
                GameState.tableSource = 2;
                Application.LoadLevel(ContentNames.Levels.LevelPlay);
            }
            return;
        }
        if (!started && GameState.isRunning)
        {
            started = true;
            StartCoroutine(PlayAll());
        }
    }

    IEnumerator PlayAll()
    {
        if (GameState.ballObject != null)
        {
            GameState.ballObject.GetComponent<Rigidbody>().isKinematic = true;
            GameState.ballObject.transform.position = new Vector3(200, 5, 0);
        }
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
        Array.Sort(parts, (a, b) => string.CompareOrdinal(a.name, b.name));
        foreach (GameObject part in parts)
        {
            Transform t = part.transform;
            GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            ball.name = ContentNames.Objects.BallName;
            ball.transform.position = t.position + t.rotation * new Vector3(0, 0.5f, -3);
            Rigidbody body = ball.AddComponent<Rigidbody>();
            body.velocity = t.rotation * new Vector3(0, 0, 7);
            long before = GameHud.score;
            float end = Time.time + 4;
            while (Time.time < end && GameHud.score == before)
                yield return null;
            Debug.Log("parts-layout " + part.name + " score " + (GameHud.score - before));
            Object.Destroy(ball);
            yield return new WaitForSeconds(0.5f);
        }
        Debug.Log("parts-layout done " + parts.Length);
        Application.Quit();
    }
}
