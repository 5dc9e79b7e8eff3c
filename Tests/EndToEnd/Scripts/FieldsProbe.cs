using System;
using System.Collections.Generic;
using QuarnEngine;

public enum FieldsProbeMode : byte { Idle, Running = 3 }

[Serializable]
public class FieldsProbeInner
{
    public string label = "inner";
}

[Serializable]
public class FieldsProbeTuning
{
    public float force = 1f;
    public string label = "default";
    public FieldsProbeInner inner;
}

[Serializable]
public class FieldsProbeWaypoint
{
    public string name = "";
    public Vector3 at;
}

// The script fields of a built scene: every kind of field the builder can set, logged from Start so
// the tests read what the player loaded.
public class FieldsProbe : MonoBehaviour
{
    public bool enabledFlag;
    public byte small;
    public int count = -1;
    public float speed;
    public double precise;
    public string title = "unset";
    public FieldsProbeMode mode;
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Quaternion rotation;
    public Rect area;
    public Color tint;
    public Color32 tint32;
    public LayerMask mask;
    public Matrix4x4 matrix;
    public FieldsProbeTuning tuning;
    public int[] numbers;
    public List<float> weights = new List<float>();
    public string[] names;
    public Vector3[] path;
    public Transform target;
    public FieldsProbe partner;
    public GameObject[] others;
    public List<FieldsProbeWaypoint> waypoints;
    public long notSerialized = 5;

    static string Join<T>(IList<T> items)
    {
        if (items == null)
            return "null";
        string text = "";
        for (int i = 0; i < items.Count; i++)
            text += (i == 0 ? "" : ",") + items[i];
        return text;
    }

    void Start()
    {
        Debug.Log("FieldsProbe leaves " + enabledFlag + " " + small + " " + count + " " + speed + " " + precise + " " +
                  title + " " + mode);
        Debug.Log("FieldsProbe values " + v2 + " " + v3 + " " + v4 + " " + rotation + " " + area + " " + tint + " " +
                  tint32 + " " + mask.value + " " + matrix.m01 + "," + matrix.m10 + "," + matrix.m23);
        Debug.Log("FieldsProbe nested " + tuning.force + " " + tuning.label + " " + (tuning.inner != null ? tuning.inner.label : "null"));
        Debug.Log("FieldsProbe arrays " + Join(numbers) + " | " + Join(weights) + " | " + Join(names) + " | " + Join(path));
        Debug.Log("FieldsProbe references " + (target != null ? target.gameObject.name : "null") + " " +
                  (partner != null ? partner.gameObject.name : "null") + " " + (others != null ? others.Length : -1) + " " +
                  (others != null && others.Length > 0 && others[0] != null ? others[0].name : "null"));
        string points = "";
        if (waypoints != null)
            foreach (FieldsProbeWaypoint w in waypoints)
                points += w.name + "@" + w.at + ";";
        Debug.Log("FieldsProbe waypoints " + (waypoints != null ? waypoints.Count : -1) + " " + points + " long " + notSerialized);
    }
}
