using QuarnEngine;

namespace ScriptProbes
{
    public class ScriptableProbe : ScriptableObject
    {
        public int value = 7;
        void OnEnable() { Trace.Log("SO OnEnable " + value); }
        void Awake() { Trace.Log("SO Awake"); }

        public static ScriptableProbe MakeWithNew() { return new ScriptableProbe(); }
    }

    public static class TypeOf
    {
        public static System.Type BaseUpdater() { return typeof(BaseUpdater); }
        public static System.Type MonoBehaviourType() { return typeof(MonoBehaviour); }
        public static System.Type NoEnableProbe() { return typeof(NoEnableProbe); }
        public static System.Type OrderProbe() { return typeof(OrderProbe); }
    }
}
