using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

namespace GameTables
{
    // The managed halves of the part benchmarks (Tests/Benchmarks/TableParts.cpp): one player frame
    // with a hundred running parts, and one with a hundred scripts whose Update does nothing; the
    // playfield picture's cut-out over a full grid, and the same alpha minimum over plain floats.
    public static class PartBenchmarks
    {
        const int Count = 100;
        static GameObject parts;
        static GameObject empties;

        // The cut-out's inputs: a picture of 12 x 24 cells of 43 pixels, a part in every cell, and
        // a mask clear in its middle.
        const int Cell = 43, Columns = 12, Rows = 24;
        static PlayfieldTexture cutter;
        static Texture2D picture;
        static int[] fullGrid;
        static float[] plainAlpha, plainMask;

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
                    new GameObject(ContentNames.Objects.BumperCapName).transform.parent = part.transform;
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
            PrepareCutOut();
            Frames.Step(2);
        }

        static void PrepareCutOut()
        {
            Texture2D mask = new Texture2D(Cell, Cell);
            Color[] pixels = new Color[Cell * Cell];
            plainMask = new float[Cell * Cell];
            for (int i = 0; i < pixels.Length; i++)
            {
                int x = i % Cell - Cell / 2, y = i / Cell - Cell / 2;
                plainMask[i] = x * x + y * y < 15 * 15 ? 0 : 1;
                pixels[i] = new Color(1, 1, 1, plainMask[i]);
            }
            mask.SetPixels(pixels);
            mask.Apply();
            GameObject holder = Holder("bench playfield");
            cutter = holder.AddComponent<PlayfieldTexture>();
            cutter.maskTextures = new Texture2D[] { mask };
            picture = new Texture2D(Columns * Cell, Rows * Cell);
            fullGrid = new int[Columns * Rows];
            for (int i = 0; i < fullGrid.Length; i++)
                fullGrid[i] = 1;
            plainAlpha = new float[Columns * Cell * Rows * Cell];
        }

        // The frame of the build that cuts the cells and hands the picture to the device.
        public static void CutOutFrame()
        {
            int[] kept = GameState.gridCells;
            GameState.gridCells = fullGrid;
            cutter.CutCells(picture);
            picture.Apply();
            GameState.gridCells = kept;
        }

        // The same minimum, cell by cell, over a plain array of the picture's alpha.
        public static void PlainAlphaMinimum()
        {
            int width = Columns * Cell;
            for (int column = 0; column < Columns; column++)
                for (int row = 0; row < Rows; row++)
                    for (int y = 0; y < Cell; y++)
                    {
                        int start = (row * Cell + y) * width + column * Cell;
                        for (int x = 0; x < Cell; x++)
                        {
                            float m = plainMask[y * Cell + x];
                            if (!(plainAlpha[start + x] < m))
                                plainAlpha[start + x] = m;
                        }
                    }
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
