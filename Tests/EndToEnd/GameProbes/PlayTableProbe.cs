using QuarnEngine;
using QuarnGame;

// In the play level: at its tenth frame logs "play-table help <picture> showHelp <b> viewReady <b>"
// and asks for the screenshot "help.png"; once the table is ready, logs what the builder made (the placed parts by name,
// the combined objects, the ball) and quits; when the builder shows its message instead, logs the
// parts and the ball three seconds later (time for a replayed touch on the screen meanwhile) and quits.
public class PlayTableProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        frames++;
        // Early in the level, while the table is still being built, the HUD shows its help picture
        // (on a first start the help is on): logged, and a screenshot asked for.
        if (frames == 10)
        {
            GameObject hudObject = GameObject.Find("HUD");
            GameHud hud = hudObject == null ? null : hudObject.GetComponent<GameHud>();
            Debug.Log("play-table help " + (hud != null && hud.helpPicture != null ? hud.helpPicture.name : "none") +
                      " showHelp " + GameState.showHelp + " viewReady " + GameState.viewReady);
            Application.CaptureScreenshot("help.png");
        }
        if (GameState.messageShown && frames > 90)
        {
            Debug.Log("play-table message parts " + GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart).Length +
                      " ball " + (GameState.ballObject != null ? "spawned" : "none") + " ready " + TableBuilder.tableReady);
            Application.Quit();
            enabled = false;
            return;
        }
        if (!TableBuilder.tableReady)
            return;
        Debug.Log("play-table source " + GameState.tableSource + " name " + GameState.tableName + " frame " + frames);
        Debug.Log("play-table parts " + TableProbeKit.PlacedPartNames());
        foreach (string combined in new string[] { ContentNames.Catalog.CombinedSurfaceName, ContentNames.Catalog.CombinedBodiesName, ContentNames.Catalog.CombinedFillsName })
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
