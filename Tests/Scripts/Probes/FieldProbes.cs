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

    [Serializable]
    public class FieldItem
    {
        public int weight = 2;
        public string tag = "t";
        public Transform target;
    }

    public class FieldClassArrayProbe : MonoBehaviour
    {
        public FieldItem[] items = new FieldItem[] { new FieldItem(), null };
        public List<FieldItem> queue = new List<FieldItem>(8) { new FieldItem() };
        public int after = 6;
    }

    // Arrays of its own class: each level one deeper, until the deepest level leaves the array out.
    [Serializable]
    public class FieldNode
    {
        public int value = 1;
        public FieldNode[] children = new FieldNode[0];
        public int tail = 2;
    }

    public class FieldTreeProbe : MonoBehaviour
    {
        public FieldNode root;
        public int after = 3;
    }

    public enum FieldBenchMode { Off, Slow, Fast }

    // Thirty mixed fields: what a busy script component carries.
    public class FieldBenchProbe : MonoBehaviour
    {
        public int i0 = 1, i1 = 2, i2 = 3, i3 = 4, i4 = 5, i5 = 6, i6 = 7, i7 = 8, i8 = 9, i9 = 10;
        public float f0 = 0.5f, f1 = 1.5f, f2 = 2.5f, f3 = 3.5f, f4 = 4.5f, f5 = 5.5f, f6 = 6.5f, f7 = 7.5f;
        public bool b0 = true, b1, b2 = true, b3;
        public byte small = 7;
        public Vector3 v0 = new Vector3(1, 2, 3), v1, v2 = new Vector3(4, 5, 6);
        public string s0 = "alpha", s1 = "beta";
        public Color c0 = new Color(1, 0.5f, 0.25f, 1);
        public FieldBenchMode mode = FieldBenchMode.Fast;
    }

    // What the fuzzer reads: nested classes, arrays and lists of every element kind, references.
    public class FieldFuzzProbe : FieldRowsProbe
    {
        public FieldItem[] items;
        public List<FieldItem> queue;
        public List<int> values;
        public string[] names;
        public Vector3[] points;
        public Transform[] targets;
        public bool[] flags;
        public FieldNode tree;
        public Matrix4x4 matrix;
        public LayerMask mask;
    }

    // Nine nested classes, each one level deeper.
    [Serializable]
    public class FieldDepth1
    {
        public int level = 1;
        public FieldDepth2 next;
        public int after = 1;
    }

    [Serializable]
    public class FieldDepth2
    {
        public int level = 2;
        public FieldDepth3 next;
        public int after = 2;
    }

    [Serializable]
    public class FieldDepth3
    {
        public int level = 3;
        public FieldDepth4 next;
        public int after = 3;
    }

    [Serializable]
    public class FieldDepth4
    {
        public int level = 4;
        public FieldDepth5 next;
        public int after = 4;
    }

    [Serializable]
    public class FieldDepth5
    {
        public int level = 5;
        public FieldDepth6 next;
        public int after = 5;
    }

    [Serializable]
    public class FieldDepth6
    {
        public int level = 6;
        public FieldDepth7 next;
        public int after = 6;
    }

    [Serializable]
    public class FieldDepth7
    {
        public int level = 7;
        public FieldDepth8 next;
        public int after = 7;
    }

    [Serializable]
    public class FieldDepth8
    {
        public int level = 8;
        public FieldDepth9 next;
        public int after = 8;
    }

    [Serializable]
    public class FieldDepth9
    {
        public int level = 9;
        public int after = 9;
    }

    public class FieldDepthProbe : MonoBehaviour
    {
        public FieldDepth1 next;
        public int last = 10;
    }
}
