using System;
using System.Reflection;
using QuarnEngine;

namespace GameTables
{
    // A component of the table assembly that records what the frames showed it.
    public class FrameRecorder : MonoBehaviour
    {
        public int starts, updates, fixedUpdates;
        public float firstTime = -1, lastTime, lastDelta;

        void Start() { starts++; }
        void FixedUpdate() { fixedUpdates++; }
        void Update()
        {
            if (updates++ == 0)
                firstTime = Time.time;
            lastTime = Time.time;
            lastDelta = Time.deltaTime;
        }
    }

    // The game's own assembly as the player loads it, and the fixture's frames under a game object.
    public static class GameAssemblyTable
    {
        public static string ScriptAssembly()
        {
            var rows = new Rows();
            Type info = Type.GetType("QuarnGame.GameInfo, Assembly-QuarnScript");
            rows.True("GameInfo", "QuarnGame.GameInfo is not in Assembly-QuarnScript", info != null);
            if (info == null)
                return rows.ToString();
            FieldInfo name = info.GetField("Name", BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
            rows.Equal("GameInfo", "Name", info.Assembly.GetName().Name, name == null ? null : (string)name.GetValue(null));
            // The game's assembly sees the first-pass registry the content builder reads.
            Type names = Type.GetType("QuarnGame.ContentNames, Assembly-CSharp-firstpass");
            rows.True("ContentNames", "the registry is not in the first-pass assembly", names != null);
            return rows.ToString();
        }

        public static string Frames30()
        {
            var rows = new Rows();
            var go = new GameObject("recorder");
            var recorder = go.AddComponent<FrameRecorder>();
            rows.True("component", "AddComponent gave no recorder", recorder != null);
            if (recorder == null)
                return rows.ToString();
            Frames.Step(30);
            rows.Equal("30 frames", "Start calls", 1, recorder.starts);
            rows.Equal("30 frames", "Update calls", 30, recorder.updates);
            rows.Equal("30 frames", "deltaTime", 1f / 30f, recorder.lastDelta);
            rows.Equal("30 frames", "time passed over 29 updates", 29f / 30f, Mathf.Round((recorder.lastTime - recorder.firstTime) * 3000f) / 3000f);
            // One second of frames holds 50 fixed steps of 0.02 s (one more or less at the edges).
            rows.True("30 frames", "fixed updates " + recorder.fixedUpdates + " for one second",
                      recorder.fixedUpdates >= 49 && recorder.fixedUpdates <= 51);
            return rows.ToString();
        }
    }
}
