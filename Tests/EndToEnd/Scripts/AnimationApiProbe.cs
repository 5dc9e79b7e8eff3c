using System;
using System.Collections;
using QuarnEngine;

// Exercises the script side of animation: curves, the state enumerator and the event arguments.
public class AnimationApiProbe : MonoBehaviour
{
    public enum Shade { Red = 0, Green = 1, Blue = 2 }

    public float animatedFloat;
    public int animatedInt;
    AnimationEvent kept;
    bool checkedKept;

    static string Times(AnimationCurve curve)
    {
        string text = "";
        foreach (Keyframe key in curve.keys)
            text += (text.Length > 0 ? " " : "") + key.time;
        return text;
    }

    void Start()
    {
        AnimationCurve sorted = new AnimationCurve(new Keyframe(2, 20), new Keyframe(0, 0), new Keyframe(1, 10));
        Debug.Log("AnimationApiProbe sorted " + Times(sorted) + " length " + sorted.length);
        Debug.Log("AnimationApiProbe linear " + AnimationCurve.Linear(0, 0, 2, 1).Evaluate(1).ToString("F3"));
        Debug.Log("AnimationApiProbe duplicate " + sorted.AddKey(new Keyframe(1, 99)) + " value " + sorted[1].value);
        Debug.Log("AnimationApiProbe empty keys " + new AnimationCurve().keys.Length);
        try
        {
            Keyframe k = sorted[3];
            Debug.Log("AnimationApiProbe read past the end " + k.time);
        }
        catch (IndexOutOfRangeException)
        {
            Debug.Log("AnimationApiProbe index out of range");
        }

        Animation animation = (Animation)GetComponent(typeof(Animation));
        IEnumerator states = animation.GetEnumerator();
        int count = 0;
        while (states.MoveNext())
            count++;
        Debug.Log("AnimationApiProbe states " + count);
        try
        {
            object past = states.Current;
            Debug.Log("AnimationApiProbe state past the end " + past);
        }
        catch (Exception e)
        {
            Debug.Log("AnimationApiProbe state error " + e.GetType().Name + ": " + e.Message);
        }
    }

    void OnFloat(float value) { Debug.Log("AnimationApiProbe OnFloat " + value.ToString("F2")); }
    void OnEnum(Shade shade) { Debug.Log("AnimationApiProbe OnEnum " + shade); }
    void OnString(string text) { Debug.Log("AnimationApiProbe OnString " + text); }
    void OnObject(QuarnEngine.Object target) { Debug.Log("AnimationApiProbe OnObject " + (target == null ? "null" : "set")); }
    void OnEvent(AnimationEvent e)
    {
        kept = e;
        Debug.Log("AnimationApiProbe OnEvent firing " + (e.animationState != null ? e.animationState.name : "none") +
                  " function " + e.functionName);
    }

    void Update()
    {
        if (kept != null && !checkedKept)
        {
            checkedKept = true;
            try
            {
                Debug.Log("AnimationApiProbe kept event still reads " + kept.animationState);
            }
            catch (NullReferenceException)
            {
                Debug.Log("AnimationApiProbe kept event is released");
            }
        }
        if (Time.time > 1.2f)
        {
            Debug.Log("AnimationApiProbe fields float " + animatedFloat.ToString("F1") + " int " + animatedInt);
            Application.Quit();
        }
    }
}
