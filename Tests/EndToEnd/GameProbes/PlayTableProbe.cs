using System;
using QuarnEngine;
using QuarnGame;

// In the play level: once the table is ready, logs what the builder made (the placed parts by name,
// the combined objects, the ball) and quits; when the builder shows its message instead, logs the
// parts and the ball three seconds later (time for a replayed touch on the screen meanwhile) and quits.
public class PlayTableProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        frames++;
        if (GameState.messageShown && frames > 90)
        {
            Debug.Log("play-table message parts " + GameObject.FindGameObjectsWithTag(ContentNames.TagPart).Length +
                      " ball " + (GameState.ballObject != null ? "spawned" : "none") + " ready " + TableBuilder.tableReady);
            Application.Quit();
            enabled = false;
            return;
        }
        if (!TableBuilder.tableReady)
            return;
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.TagPart);
        string[] names = new string[parts.Length];
        for (int i = 0; i < parts.Length; i++)
            names[i] = parts[i].name;
        Array.Sort(names, StringComparer.Ordinal);
        Debug.Log("play-table source " + GameState.tableSource + " name " + GameState.tableName + " frame " + frames);
        Debug.Log("play-table parts " + string.Join(" ", names));
        foreach (string combined in new string[] { ContentNames.CombinedSurfaceName, ContentNames.CombinedBodiesName, ContentNames.CombinedFillsName })
        {
            GameObject found = GameObject.Find(combined);
            MeshFilter filter = found != null ? found.GetComponent<MeshFilter>() : null;
            Debug.Log("play-table combined " + combined + " " +
                      (filter != null && filter.sharedMesh != null ? filter.sharedMesh.vertexCount.ToString() : "missing"));
        }
        GameObject ball = GameState.ballObject;
        Debug.Log("play-table ball " + (ball != null ? ball.name + " " + ball.active + " at " + ball.transform.position : "none"));
        Application.Quit();
        enabled = false;
    }
}
