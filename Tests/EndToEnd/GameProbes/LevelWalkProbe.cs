using QuarnEngine;

// Walks the build's levels: a second in each, then the next; after the last it logs
// "level-walk done <count>" and quits.
public class LevelWalkProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames != 30)
            return;
        Debug.Log("level-walk played " + Application.loadedLevel + " " + Application.loadedLevelName);
        if (Application.loadedLevel + 1 < Application.levelCount)
            Application.LoadLevel(Application.loadedLevel + 1);
        else
        {
            Debug.Log("level-walk done " + Application.levelCount);
            Application.Quit();
        }
    }
}
