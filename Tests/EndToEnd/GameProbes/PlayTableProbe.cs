using System;
using QuarnEngine;
using QuarnGame;

// In the play level: once the table is ready, logs what the builder made (the placed parts by name,
// the combined objects, the ball) and quits.
public class PlayTableProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        frames++;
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
