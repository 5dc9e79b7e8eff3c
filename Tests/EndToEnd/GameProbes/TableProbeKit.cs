using System.Reflection;
using QuarnEngine;
using QuarnGame;

// What the table probes need to know of the play level, found by name and component (never by
// where the content put them): the table, its flippers and the colliders a ball cannot pass.
public static class TableProbeKit
{
    public static GameObject Table()
    {
        return GameObject.Find(ContentNames.Objects.TableObjectName);
    }

    // The table's flippers, left ones first; empty until the table exists.
    public static FlipperController[] Flippers()
    {
        GameObject table = Table();
        if (table == null)
            return new FlipperController[0];
        FlipperController[] found = table.GetComponentsInChildren<FlipperController>();
        System.Array.Sort(found, (a, b) => a.isLeft == b.isLeft ? 0 : a.isLeft ? -1 : 1);
        return found;
    }

    // Whether the play level is loaded; until it is, asks for it at the tenth frame (the start-up
    // level has gone on to the menu by then).
    public static bool InPlayLevel(int frames)
    {
        if (Application.loadedLevelName == ContentNames.Levels.LevelPlay)
            return true;
        if (frames == 10)
            Application.LoadLevel(ContentNames.Levels.LevelPlay);
        return false;
    }

    // The names of every placed part, in ordinal order, as the probes log them.
    public static string PlacedPartNames()
    {
        GameObject[] parts = GameObject.FindGameObjectsWithTag(ContentNames.Catalog.TagPart);
        string[] names = new string[parts.Length];
        for (int i = 0; i < parts.Length; i++)
            names[i] = parts[i].name;
        System.Array.Sort(names, System.StringComparer.Ordinal);
        return string.Join(" ", names);
    }

    // The angle in degrees between two rotations.
    public static float AngleBetween(Quaternion a, Quaternion b)
    {
        Quaternion d = Quaternion.Inverse(a) * b;
        double w = System.Math.Min(1.0, System.Math.Abs((double)d.w));
        return (float)(2 * System.Math.Acos(w) * 180 / System.Math.PI);
    }

    // A trigger only means something to a script that handles it: a collider whose game object has
    // a trigger handler is a sensor the ball passes through, not a wall.
    public static bool IsSensor(Collider collider)
    {
        foreach (MonoBehaviour behaviour in collider.gameObject.GetComponents<MonoBehaviour>())
        {
            System.Type type = behaviour.GetType();
            const BindingFlags any = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
            if (type.GetMethod("OnTriggerEnter", any) != null || type.GetMethod("OnTriggerStay", any) != null ||
                type.GetMethod("OnTriggerExit", any) != null)
                return true;
        }
        return false;
    }

    public static bool IsBall(Collider collider)
    {
        return collider.gameObject.name.Contains(ContentNames.Objects.BallName);
    }
}
