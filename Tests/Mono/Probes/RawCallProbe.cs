using System;
using System.Threading;
using QuarnEngine;

namespace QuarnProbes
{
    // Script threads that do nothing but raw internal calls (math, time, random, input and GUI
    // state reads) while the calling thread collects: a raw call that blocked, allocated or raised
    // would stall the collection or corrupt the heap.
    public static class RawCallProbe
    {
        static volatile bool stop;

        // Returns the number of loop rounds the threads made, or -1 when one of them threw.
        public static long CallWhileCollecting(int threadCount, int collections)
        {
            stop = false;
            long[] rounds = new long[threadCount];
            bool[] failed = new bool[threadCount];
            Thread[] threads = new Thread[threadCount];
            for (int t = 0; t < threadCount; t++)
            {
                int index = t;
                threads[t] = new Thread(() =>
                {
                    try
                    {
                        Vector3 axis = new Vector3(0, 1, 0);
                        float sum = 0;
                        long n = 0;
                        while (!stop)
                        {
                            Quaternion q = Quaternion.AngleAxis(n % 360, axis);
                            Matrix4x4 m = Matrix4x4.TRS(axis, Quaternion.Inverse(q), axis);
                            sum += m.m00 + Time.time + Time.deltaTime + DrawRandom() + Input.mousePosition.x;
                            if (Input.GetMouseButton(0) || GUIUtility.keyboardControl < 0)
                                sum += 1;
                            n++;
                        }
                        rounds[index] = n + (sum == float.MaxValue ? 1 : 0);
                    }
                    catch (Exception)
                    {
                        failed[index] = true;
                    }
                });
                threads[t].Start();
            }
            // Garbage for each collection to find, so the collector really walks the threads.
            object keep = null;
            for (int i = 0; i < collections; i++)
            {
                for (int j = 0; j < 1000; j++)
                    keep = new int[16];
                GC.Collect();
            }
            stop = true;
            long total = keep != null ? 0 : -2;
            for (int t = 0; t < threadCount; t++)
            {
                threads[t].Join();
                if (failed[t])
                    return -1;
                total += rounds[t];
            }
            return total;
        }

        static float DrawRandom()
        {
            return QuarnEngine.Random.Range(0f, 1f);
        }
    }
}
