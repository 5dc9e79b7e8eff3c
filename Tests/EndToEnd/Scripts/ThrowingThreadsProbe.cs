using System;
using System.Threading;
using QuarnEngine;

// The end-to-end tests' script whose own thread throws and one of whose objects throws from its
// finalizer: the player must log both and carry on.
public class ThrowingThreadsProbe : MonoBehaviour
{
    class ThrowsWhenFinalized
    {
        ~ThrowsWhenFinalized() { throw new InvalidOperationException("thrown by a finalizer"); }
    }

    int updates;

    static void ThrowOnThread() { throw new InvalidOperationException("thrown on a script thread"); }

    static void MakeGarbage() { new ThrowsWhenFinalized(); }

    void Start()
    {
        Thread thread = new Thread(ThrowOnThread);
        thread.Start();
        thread.Join();
        MakeGarbage();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Debug.Log("ThrowingThreadsProbe both threw");
    }

    void Update()
    {
        if (++updates == 10)
            Debug.Log("ThrowingThreadsProbe plays on");
    }
}
