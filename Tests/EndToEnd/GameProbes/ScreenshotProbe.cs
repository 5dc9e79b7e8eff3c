using QuarnEngine;

// Asks for a screenshot ("shot.png") at its tenth update, once the scene has drawn a few frames,
// and logs that it did.
public class ScreenshotProbe : MonoBehaviour
{
    int updates;

    void Update()
    {
        updates++;
        if (updates != 10)
            return;
        Application.CaptureScreenshot("shot.png");
        Debug.Log("ScreenshotProbe asked for a screenshot");
    }
}
