using System.Text;
using QuarnEngine;

// Logs draws of the scripts' random values at start and a second later ("random-draws ...").
public class RandomProbe : MonoBehaviour
{
    int frames;

    void Start() { LogDraws(); }

    void Update()
    {
        if (++frames == 30)
            LogDraws();
    }

    static void LogDraws()
    {
        var line = new StringBuilder("random-draws");
        for (int i = 0; i < 4; i++)
            line.Append(' ').Append(Random.Range(0, 1000000));
        Vector2 point = Random.insideUnitCircle;
        line.Append(' ').Append(Random.Range(0f, 1f).ToString("R")).Append(' ').Append(point.x.ToString("R"));
        Debug.Log(line.ToString());
    }
}
