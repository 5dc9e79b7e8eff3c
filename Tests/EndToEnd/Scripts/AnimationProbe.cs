using System.Collections;
using QuarnEngine;

// Sits beside an Animation component whose clip moves the game object and fires events: logs each
// event with what it received, then the pose once the clip is over, and quits.
public class AnimationProbe : MonoBehaviour
{
    bool reported;

    void OnHit(AnimationEvent e)
    {
        string state = e.animationState != null ? e.animationState.name : "none";
        // The pose is the one sampled before this update: between the start and the half-way point.
        float x = transform.localPosition.x;
        Debug.Log("AnimationProbe OnHit " + e.stringParameter + " " + e.intParameter + " from " + state +
                  (x > 0.0f && x <= 1.0f ? " on the way" : " at x " + x));
    }

    void OnCount(int count) { Debug.Log("AnimationProbe OnCount " + count); }

    void OnBad(int a, int b) { Debug.Log("AnimationProbe OnBad was called"); }

    IEnumerator OnLater()
    {
        Debug.Log("AnimationProbe OnLater starts");
        yield return null;
        Debug.Log("AnimationProbe OnLater resumed");
    }

    void Update()
    {
        if (reported || Time.time < 1.5f)
            return;
        reported = true;
        Animation animation = (Animation)GetComponent(typeof(Animation));
        int states = 0;
        foreach (AnimationState s in animation)
            states++;
        Debug.Log("AnimationProbe after the clip: x " + transform.localPosition.x.ToString("F2") + " playing " +
                  animation.isPlaying + " states " + states);
        Application.Quit();
    }
}
