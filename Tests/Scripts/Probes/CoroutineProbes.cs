using System.Collections;
using QuarnEngine;

namespace ScriptProbes
{
    // Starts one coroutine of the kind named by `kind` in its first Update.
    public class YieldProbe : MonoBehaviour
    {
        public static string kind;
        public static AsyncOperation operation;
        bool m_Started;

        void Update()
        {
            if (m_Started)
                return;
            m_Started = true;
            StartCoroutine(Routine());
        }

        IEnumerator Inner()
        {
            yield return null;
            yield return null;
        }

        IEnumerator Routine()
        {
            switch (kind)
            {
            case "null": yield return null; break;
            case "seconds0": yield return new WaitForSeconds(0); break;
            case "seconds": yield return new WaitForSeconds(0.25f); break;
            case "fixed": yield return new WaitForFixedUpdate(); break;
            case "endOfFrame": yield return new WaitForEndOfFrame(); break;
            case "object": yield return "anything"; break;
            case "coroutine": yield return StartCoroutine(Inner()); break;
            case "operation": yield return operation; break;
            case "finished":
            {
                Coroutine inner = StartCoroutine(Inner());
                yield return new WaitForSeconds(0.45f);
                Trace.Log("waiting");
                yield return inner;
                break;
            }
            case "again":
            {
                Coroutine inner = StartCoroutine(Inner());
                yield return inner;
                Trace.Log("back");
                yield return inner;
                break;
            }
            case "neverYielded":
            {
                Coroutine none = StartCoroutine(Empty());
                Trace.Log(none == null ? "null handle" : "handle");
                yield return none;
                break;
            }
            }
            Trace.Log("resumed");
        }

        IEnumerator Empty() { yield break; }
    }

    // Two coroutines wait for the same third one: only the first is resumed.
    public class DoubleWaitProbe : MonoBehaviour
    {
        Coroutine m_Shared;

        void Start()
        {
            m_Shared = StartCoroutine(Shared());
            StartCoroutine(Waiter("first"));
            StartCoroutine(Waiter("second"));
        }

        IEnumerator Shared() { yield return null; }

        IEnumerator Waiter(string name)
        {
            yield return m_Shared;
            Trace.Log(name + " resumed");
        }
    }

    // Many coroutines whose handles are dropped at once, each waiting a few frames.
    public class ChurnProbe : MonoBehaviour
    {
        public static int finished;

        void Start()
        {
            for (int i = 0; i < 50; i++)
                StartCoroutine(Wait(i % 4));
        }

        IEnumerator Wait(int frames)
        {
            for (int i = 0; i <= frames; i++)
            {
                byte[] garbage = new byte[1024];
                yield return garbage.Length > 0 ? null : garbage;
            }
            finished++;
        }
    }

    // Keeps the handle of a coroutine that ends in its second step.
    public class KeptHandleProbe : MonoBehaviour
    {
        public Coroutine handle;

        void Start() { handle = StartCoroutine(Brief()); }

        IEnumerator Brief() { yield return null; }
    }

    public class StopProbe : MonoBehaviour
    {
        public Coroutine handle;

        void Start() { handle = StartCoroutine(Forever()); }

        IEnumerator Forever()
        {
            while (true)
            {
                Trace.Log("tick");
                yield return null;
            }
        }
    }

    public class MessageCoroutineProbe : MonoBehaviour
    {
        IEnumerator OnLevelWasLoaded(int level)
        {
            Trace.Log("loaded " + level);
            yield return null;
            Trace.Log("loaded later");
        }
    }
}
