using System;
using System.Collections.Generic;
using QuarnEngine;

namespace ScriptProbes
{
    public enum ByteKind : byte { None, Seven = 7 }
    public enum IntKind { None, Big = 300 }
    public enum ShortKind : short { None, Two = 2 }

    [Serializable]
    public class FieldLeaf
    {
        public int leafValue = 5;
        public FieldLeaf self;
    }

    public class FieldBaseProbe : MonoBehaviour
    {
        public int baseValue = 1;
        private int hiddenBase = 2;
        [SerializeField] private int keptBase = 3;
        public int Hidden { get { return hiddenBase + keptBase; } }
    }

    public class FieldRowsProbe : FieldBaseProbe
    {
        public bool flag = true;
        public int count = 42;
        public ByteKind byteKind = ByteKind.Seven;
        public IntKind intKind = IntKind.Big;
        public ShortKind shortKind = ShortKind.Two;
        public float single = 1.5f;
        public double precise = 2.25;
        public string text = "hello";
        public string missing;
        public Vector3 position = new Vector3(1, 2, 3);
        public Color32 tint = new Color32(1, 2, 3, 4);
        public static int staticValue = 1;
        public readonly int readOnlyValue = 2;
        [NonSerialized] public int skipped = 3;
        public short shortValue = 4;
        public long longValue = 5;
        public FieldLeaf leaf;
        public Transform target;
        public Camera camera;
        public int last = 77;
    }

    public class FieldArrayProbe : MonoBehaviour
    {
        public bool[] flags = new bool[5] { true, false, true, false, true };
        public int[] numbers;
        public int after = 8;
    }

    public struct FieldUserStruct { public int a; }

    public class FieldListProbe : MonoBehaviour
    {
        public List<int> values = new List<int>(16) { 4, 5, 6 };
        public string[] names = new string[] { "a", null };
        public Vector3[] points = new Vector3[] { new Vector3(1, 2, 3) };
        public Transform[] targets;
        public List<FieldUserStruct> structs;
        public int[][] jagged;
        public Dictionary<int, int> map;
        public int after = 9;
    }

    public class FieldPartnerProbe : MonoBehaviour
    {
        public FieldRowsProbe partner;
        public FieldBaseProbe anyBase;
    }
}
