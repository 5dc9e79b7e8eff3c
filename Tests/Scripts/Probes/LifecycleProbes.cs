using QuarnEngine;

namespace ScriptProbes
{
    public class OrderProbe : MonoBehaviour
    {
        void Awake() { Trace.Log("Awake"); }
        void OnEnable() { Trace.Log("OnEnable"); }
        void Start() { Trace.Log("Start"); }
        void FixedUpdate() { Trace.Log("FixedUpdate"); }
        void Update() { Trace.Log("Update"); }
        void LateUpdate() { Trace.Log("LateUpdate"); }
        void OnDisable() { Trace.Log("OnDisable"); }
        void OnDestroy() { Trace.Log("OnDestroy"); }
    }

    // Without OnEnable nothing forces Awake early: a loaded behaviour gets it as a delayed call.
    public class NoEnableProbe : MonoBehaviour
    {
        void Awake() { Trace.Log("Awake"); }
        void Start() { Trace.Log("Start"); }
        void Update() { Trace.Log("Update"); }
    }

    public class DisableInEnableProbe : MonoBehaviour
    {
        void Awake() { Trace.Log("Awake"); }
        void OnEnable() { Trace.Log("OnEnable"); enabled = false; }
        void Start() { Trace.Log("Start"); }
        void Update() { Trace.Log("Update"); }
        void OnDisable() { Trace.Log("OnDisable"); }
    }

    public class MessageProbe : MonoBehaviour
    {
        void TakeFloat(float value) { Trace.Log("TakeFloat " + value.ToString("R")); }
        void TakeInt(int value) { Trace.Log("TakeInt " + value); }
        void Ping() { Trace.Log("Ping"); }
        void OnApplicationPause(bool paused) { Trace.Log("OnApplicationPause " + paused); }
        void OnLevelWasLoaded(int level) { Trace.Log("OnLevelWasLoaded " + level); }
        void OnBecameVisible() { Trace.Log("OnBecameVisible"); }
        void OnPreCull() { Trace.Log("OnPreCull"); }
    }

    public class BaseUpdater : MonoBehaviour
    {
        protected void Update() { Trace.Log("BaseUpdate"); }
    }

    public class DerivedUpdater : BaseUpdater
    {
        new void Update() { Trace.Log("DerivedUpdate"); }
    }

    public class StartCoroutineProbe : MonoBehaviour
    {
        System.Collections.IEnumerator Start()
        {
            Trace.Log("Start begin");
            yield return null;
            Trace.Log("Start end");
        }
        void Update() { Trace.Log("Update"); }
    }

    public class ThrowingProbe : MonoBehaviour
    {
        void Update() { Trace.Log("Update"); throw new System.InvalidOperationException("probe failure"); }
    }

    public abstract class AbstractProbe : MonoBehaviour {}
    public class PlainClassProbe {}
}
