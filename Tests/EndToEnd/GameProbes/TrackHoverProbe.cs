using System.Collections;
using System.Globalization;
using QuarnEngine;
using QuarnGame;

// The real ball on every raised track of the table being played: once the table runs, the ball the
// builder brought is set down inside each raised track's start mouth, rolling into the track at 8
// units a second, and watched until it comes within 3 units of the track's far end (where an open
// end lets it fall) or for 40 frames. A ball on a track rides it; one pulled down to the playfield
// drops through the track's floor. Logs per raised track
//   "track-hover level <level> kind <kind> variant <variant> frames <n> lowest <y>"
// (<n> the frames watched, <y> the lowest the ball's centre went meanwhile), then
// "track-hover done <tracks>".
public class TrackHoverProbe : MonoBehaviour
{
    bool started;

    static string Text(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

    void Update()
    {
        if (started || Application.loadedLevelName != ContentNames.Levels.LevelPlay || !GameState.isRunning ||
            GameState.ballObject == null)
            return;
        started = true;
        StartCoroutine(Walk(GameState.ballObject.GetComponent<Rigidbody>()));
    }

    IEnumerator Walk(Rigidbody ball)
    {
        int tracks = 0;
        foreach (GameObject part in GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart))
        {
            foreach (TrackMeshBuilder builder in part.GetComponentsInChildren(typeof(TrackMeshBuilder)))
            {
                if (!builder.partCarriesName || builder.level < 1)
                    continue;
                tracks++;
                Transform mouth = builder.startGuide;
                // The ball's centre half a unit over the mouth's path: it settles onto the floor.
                Vector3 start = mouth.position + Vector3.up * 0.5f + mouth.forward * 0.8f;
                ball.isKinematic = false;
                ball.position = start;
                ball.transform.position = start;
                ball.angularVelocity = Vector3.zero;
                ball.velocity = mouth.forward * 8;
                float lowest = start.y;
                int frames = 0;
                while (frames < 40)
                {
                    yield return null;
                    if ((ball.position - builder.endAnchor.position).magnitude < 3)
                        break;
                    frames++;
                    lowest = Mathf.Min(lowest, ball.position.y);
                }
                Debug.Log("track-hover level " + builder.level + " kind " + builder.kind + " variant " + builder.variant +
                          " frames " + frames + " lowest " + Text(lowest));
            }
        }
        Debug.Log("track-hover done " + tracks);
    }
}
