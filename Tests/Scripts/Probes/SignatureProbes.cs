using System.Collections;
using QuarnEngine;

namespace ScriptProbes
{
    public class BadUpdateParameter : MonoBehaviour { void Update(int x) {} }
    public class BadAwakeCoroutine : MonoBehaviour { IEnumerator Awake() { yield return null; } }
    public class BadCollisionParameter : MonoBehaviour { void OnCollisionEnter(Collider other) {} }
    public class BadTwoParameterMessage : MonoBehaviour { void OnTriggerEnter(Collider a, Collider b) {} }
    public class BadParameterOnPlainMessage : MonoBehaviour { void OnBecameVisible(int x) {} }
    public class BadRenderImageCount : MonoBehaviour { void OnRenderImage(RenderTexture source) {} }
    public class BadRenderImageTypes : MonoBehaviour { void OnRenderImage(int source, int destination) {} }
    public class BadPauseParameter : MonoBehaviour { void OnApplicationPause(string paused) {} }
    public class GoodTriggerWithoutParameter : MonoBehaviour { void OnTriggerEnter() {} }
    public class GoodRenderImageAsObjects : MonoBehaviour { void OnRenderImage(object source, Texture destination) {} }
}
