using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

namespace GameTables
{
    // The managed halves of the part benchmarks (Tests/Benchmarks/TableParts.cpp): one player frame
    // with a hundred running parts, and one with a hundred scripts whose Update does nothing.
    public static class PartBenchmarks
    {
        const int Count = 100;
        static GameObject parts;
        static GameObject empties;

        static GameObject Holder(string name)
        {
            GameObject holder = new GameObject(name);
            Object.DontDestroyOnLoad(holder);
            return holder;
        }

        // A running table's mix: slingshots, rotors, blinking targets, accelerators, bumpers with
        // their caps, loose pieces, spinners, bouncers, sleds and locks, ten of each.
        static void AddPart(int i, Transform under)
        {
            GameObject part = new GameObject("Part" + i);
            part.transform.parent = under;
            part.transform.position = new Vector3(i % 10, 0, i / 10);
            switch (i % 10)
            {
                case 0: part.AddComponent<Slingshot>(); break;
                case 1: part.AddComponent<Rigidbody>(); part.AddComponent<TorqueRotor>(); break;
                case 2: part.AddComponent<BlinkingTarget>(); break;
                case 3: part.AddComponent<BallAccelerator>(); break;
                case 4:
                    new GameObject(ContentNames.BumperCapName).transform.parent = part.transform;
                    part.AddComponent<Bumper>();
                    break;
                case 5: part.AddComponent<Rigidbody>(); part.AddComponent<ResettablePart>(); break;
                case 6: part.AddComponent<Rigidbody>(); part.AddComponent<Spinner>(); break;
                case 7: part.AddComponent<MovingBouncer>().depths = new float[] { 1 }; break;
                case 8: part.AddComponent<SlidingCatcher>(); break;
                default: part.AddComponent<TimedBallLock>(); break;
            }
        }

        public static void Prepare()
        {
            GameState.isRunning = true;
            parts = Holder("bench parts");
            for (int i = 0; i < Count; i++)
                AddPart(i, parts.transform);
            empties = Holder("bench empties");
            for (int i = 0; i < Count; i++)
            {
                GameObject empty = new GameObject("Empty" + i);
                empty.transform.parent = empties.transform;
                empty.AddComponent<EmptyUpdate>();
            }
            Frames.Step(2);
        }

        static void Only(GameObject on, GameObject off)
        {
            SetActive(off, false);
            SetActive(on, true);
        }

        static void SetActive(GameObject holder, bool on)
        {
            Transform t = holder.transform;
            if (t.childCount > 0 && t.GetChild(0).gameObject.active == on)
                return;
            for (int i = 0; i < t.childCount; i++)
                t.GetChild(i).gameObject.active = on;
        }

        public static void PartsFrame()
        {
            Only(parts, empties);
            Frames.Step(1);
        }

        public static void EmptyFrame()
        {
            Only(empties, parts);
            Frames.Step(1);
        }
    }

    public class EmptyUpdate : MonoBehaviour
    {
        void Update()
        {
        }
    }
}
