using System;
using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;
using Object = QuarnEngine.Object;

namespace ScriptProbes
{
    // Logs every message it receives as "<method> <game object>".
    public class Receiver : MonoBehaviour
    {
        void Ping() { Trace.Log("Ping " + name); }
        void OnDisable() { Trace.Log("OnDisable " + name); }
        void Hit(float[] args) { Trace.Log(name + ":" + args[0] + "," + args[1]); }
    }

    // On "Ping" destroys the game object named by Victim at once, or reparents it to the root.
    // With DetachSelf it first leaves its own father, so that destroying an ancestor spares it.
    public class Destroyer : MonoBehaviour
    {
        public static string Victim;
        public static bool Reparent;
        public static bool DetachSelf;
        public static bool RemoveSelf;
        void Ping()
        {
            Trace.Log("Ping " + name);
            if (RemoveSelf)
            {
                DestroyImmediate(this);
                return;
            }
            if (DetachSelf)
                transform.parent = null;
            GameObject victim = GameObject.Find(Victim);
            if (victim == null)
                return;
            if (Reparent)
                victim.transform.parent = null;
            else
                DestroyImmediate(victim);
        }
    }

    public class Marker : MonoBehaviour {}
    public class SubMarker : Marker {}

    // Each case returns what it saw as text; the native tests hold the expected texts.
    public static class ObjectModel
    {
        static string F(float f)
        {
            double rounded = Math.Round(f, 2);
            if (rounded == 0)
                rounded = 0;   // no "-0" from a tiny negative rest
            return rounded.ToString("0.##", CultureInfo.InvariantCulture);
        }
        public static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

        // The exception's class and message, or "none".
        static string Raised(Action action)
        {
            try { action(); }
            catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
            return "none";
        }

        static GameObject Child(string name, GameObject parent)
        {
            GameObject go = new GameObject(name);
            go.transform.parent = parent.transform;
            return go;
        }

        static void Clean(params GameObject[] objects)
        {
            foreach (GameObject go in objects)
                if (go)
                    Object.DestroyImmediate(go);
        }

        public static string DestroyedObjectEqualsNullAndKeepsItsID()
        {
            GameObject go = new GameObject("Doomed");
            Transform t = go.transform;
            int id = go.GetInstanceID();
            Object.DestroyImmediate(go);
            return string.Join("|", new string[] {
                (go == null).ToString(), ((bool)go).ToString(), (go.GetInstanceID() == id).ToString(),
                go.Equals(null).ToString(), go.Equals("a string").ToString(), go.ToString(),
                Raised(delegate { Vector3 p = t.position; }), Raised(delegate { string n = go.name; }) });
        }

        public static string InstantiateRefusesNullAndDestroyedSources()
        {
            GameObject go = new GameObject("Gone");
            Object.DestroyImmediate(go);
            return Raised(delegate { Object.Instantiate(null); }).Split(':')[0] + "|" + Raised(delegate { Object.Instantiate(go); }) + "|" +
                   Raised(delegate { Object.Instantiate(go, Vector3.zero, Quaternion.identity); });
        }

        public static string CloneIsNamedAndPlacedByThePoseForm()
        {
            GameObject bumper = new GameObject("Bumper");
            Child("Cap", bumper);
            bumper.transform.position = new Vector3(5, 0, 0);
            // A quarter turn about y.
            Quaternion turn = new Quaternion(0, 0.70710678f, 0, 0.70710678f);
            GameObject clone = (GameObject)Object.Instantiate(bumper, new Vector3(1, 2, 3), turn);
            GameObject plain = (GameObject)Object.Instantiate(bumper);
            string result = clone.name + "|" + V(clone.transform.position) + "|" + V(clone.transform.TransformDirection(0, 0, 1)) + "|" +
                            clone.transform.childCount + "|" + clone.transform.GetChild(0).name + "|" + plain.name + "|" +
                            V(plain.transform.position) + "|" + (clone.GetInstanceID() != bumper.GetInstanceID());
            Clean(bumper, clone, plain);
            return result;
        }

        public static string NewGameObjectsAreNamedAndHaveATransform()
        {
            GameObject unnamed = new GameObject();
            GameObject named = new GameObject("Flipper", typeof(Marker), null);
            string result = unnamed.name + "|" + (unnamed.transform != null) + "|" + named.name + "|" +
                            (named.GetComponent<Marker>() != null) + "|" + (named.GetComponent(typeof(Transform)) == named.transform) + "|" +
                            (named.transform.gameObject == named);
            Clean(unnamed, named);
            return result;
        }

        public static string ToStringNamesTheObjectAndItsType()
        {
            GameObject ball = new GameObject("Ball", typeof(Marker));
            Marker marker = ball.GetComponent<Marker>();
            string result = ball.transform.ToString() + "|" + ball.ToString() + "|" + marker.ToString();
            Object.DestroyImmediate(ball);
            return result + "|" + ball.ToString() + "|" + marker.ToString();
        }

        public static string GameObjectFindMatchesWholeNamesOfActiveObjects()
        {
            GameObject table = new GameObject("Table");
            GameObject flipper = Child("Flipper", table);
            GameObject tab = new GameObject("Tab");
            GameObject rootFlipper = new GameObject("Flipper");
            GameObject hidden = new GameObject("Hidden");
            hidden.active = false;
            List<string> seen = new List<string>();
            seen.Add((GameObject.Find("Table/Flipper") == flipper).ToString());
            seen.Add((GameObject.Find("/Flipper") == rootFlipper).ToString());
            seen.Add((GameObject.Find("Tab/Flipper") == null).ToString());
            seen.Add((GameObject.Find("Hidden") == null).ToString());
            seen.Add((GameObject.Find("") == null).ToString());
            rootFlipper.active = false;
            seen.Add((GameObject.Find("/Flipper") == null).ToString());
            Clean(table, tab, rootFlipper, hidden);
            return string.Join("|", seen.ToArray());
        }

        public static string TransformFindWalksUpAndFindsInactiveChildren()
        {
            GameObject table = new GameObject("Table");
            GameObject left = Child("Left", table);
            GameObject sibling = Child("Sibling", table);
            sibling.active = false;
            Transform t = left.transform;
            string result = (t.Find("..") == table.transform) + "|" + (t.Find("../Sibling") == sibling.transform) + "|" +
                            (table.transform.Find("Sibling") == sibling.transform) + "|" + (t.Find("Nobody") == null) + "|" +
                            (t.root == table.transform) + "|" + t.IsChildOf(table.transform) + "|" + table.transform.IsChildOf(t) + "|" +
                            Raised(delegate { t.IsChildOf(null); });
            Clean(table);
            return result;
        }

        public static string GetChildOutsideTheChildrenRaises()
        {
            GameObject table = new GameObject("Table");
            Child("Only", table);
            Transform t = table.transform;
            string result = Raised(delegate { t.GetChild(-1); }) + "|" + Raised(delegate { t.GetChild(t.childCount); }) + "|" + t.GetChild(0).name;
            Clean(table);
            return result;
        }

        public static string TagsAreCheckedBeforeTheReceiver()
        {
            GameObject go = new GameObject("Tagged");
            go.tag = "Player";
            string result = go.tag + "|" + go.CompareTag("Player") + "|" + go.CompareTag("Untagged") + "|" +
                            Raised(delegate { go.CompareTag("NoSuchTag"); }) + "|" + Raised(delegate { go.tag = "NoSuchTag"; }) + "|" + go.tag + "|" +
                            (GameObject.FindGameObjectWithTag("Player") == go) + "|" + GameObject.FindGameObjectsWithTag("Player").Length + "|" +
                            GameObject.FindGameObjectsWithTag("Player").GetType().Name;
            Object.DestroyImmediate(go);
            return result + "|" + Raised(delegate { go.CompareTag("NoSuchTag"); }) + "|" + Raised(delegate { go.CompareTag("Player"); }) + "|" +
                   GameObject.FindGameObjectsWithTag("Player").Length;
        }

        public static string LayerOutsideTheRangeIsKept()
        {
            GameObject go = new GameObject("Layered");
            go.layer = 4;
            go.layer = 32;
            string result = go.layer.ToString();
            Clean(go);
            return result;
        }

        // A game object with a Receiver; `parent` may be null.
        public static GameObject MakeReceiver(string name, GameObject parent)
        {
            GameObject go = new GameObject(name, typeof(Receiver));
            if (parent != null)
                go.transform.parent = parent.transform;
            return go;
        }

        public static GameObject Roots;

        public static void BuildHierarchy()
        {
            Roots = MakeReceiver("Root", null);
            GameObject a = MakeReceiver("A", Roots);
            MakeReceiver("A1", a);
            MakeReceiver("B", Roots);
        }

        public static void DestroyImmediately(GameObject go) { Object.DestroyImmediate(go); }
        public static void DestroyNoDelay(GameObject go) { Object.Destroy(go); }
        public static bool IsAlive(Object o) { return o; }
        public static bool IsBehaviourEnabled(GameObject go) { return go.GetComponent<Receiver>().enabled; }

        public static string SetActiveRecursivelyChangesChildrenFirst()
        {
            BuildHierarchy();
            Trace.Take();
            Roots.SetActiveRecursively(false);
            string result = Trace.Take() + "|" + Roots.active + "|" + Roots.transform.GetChild(0).GetChild(0).gameObject.active;
            Clean(Roots);
            return result;
        }

        public static string SendMessageToAnInactiveObjectCallsNothing()
        {
            BuildHierarchy();
            Roots.transform.GetChild(0).gameObject.active = false;
            Trace.Take();
            Roots.transform.GetChild(0).gameObject.SendMessage("Ping");
            Roots.BroadcastMessage("NoSuchMethod", SendMessageOptions.RequireReceiver);
            string result = Trace.Take();
            Clean(Roots);
            return "[" + result + "]";
        }

        public static string MessageOrder()
        {
            BuildHierarchy();
            GameObject a1 = GameObject.Find("Root/A/A1");
            Trace.Take();
            Roots.SendMessage("Ping");
            string send = Trace.Take();
            a1.SendMessageUpwards("Ping", SendMessageOptions.DontRequireReceiver);
            string upwards = Trace.Take();
            Roots.BroadcastMessage("Ping", null);
            string broadcast = Trace.Take();
            Clean(Roots);
            return send + "/" + upwards + "/" + broadcast;
        }

        // A wide and deep hierarchy (more objects than a short walk holds) receives an array argument,
        // each object once, in hierarchy order; the caller's array is the one every receiver sees.
        public static string BroadcastOfAnArrayReachesAWideHierarchy()
        {
            GameObject root = MakeReceiver("R", null);
            GameObject parent = root;
            for (int i = 0; i < 20; i++)
            {
                MakeReceiver("C" + i, root);
                if (i % 5 == 0)
                    parent = MakeReceiver("D" + i, parent);
            }
            float[] hit = { 0.5f, 1.25f };
            Trace.Take();
            root.BroadcastMessage("Hit", hit);
            string result = Trace.Take();
            Clean(root);
            return result;
        }

        // The root's script destroys (or moves away) a child while the broadcast walks the hierarchy.
        public static string BroadcastSurvivesChangesDuringTheWalk(bool reparent)
        {
            GameObject root = new GameObject("Root", typeof(Destroyer));
            GameObject a = MakeReceiver("A", root);
            MakeReceiver("A1", a);
            MakeReceiver("B", root);
            Destroyer.Victim = "Root/A";
            Destroyer.Reparent = reparent;
            Destroyer.DetachSelf = false;
            Trace.Take();
            root.BroadcastMessage("Ping");
            string result = Trace.Take();
            Clean(root, a);
            return result;
        }

        // One game object's receivers: the first destroys the game object, or only itself.
        public static string SendSurvivesItsFirstReceiverDestroyingThings(bool onlyItself)
        {
            GameObject go = new GameObject("Self", typeof(Destroyer), typeof(Receiver), typeof(Receiver));
            Destroyer.Victim = "Self";
            Destroyer.Reparent = false;
            Destroyer.DetachSelf = false;
            Destroyer.RemoveSelf = onlyItself;
            Trace.Take();
            go.SendMessage("Ping");
            Destroyer.RemoveSelf = false;
            string result = Trace.Take() + "|" + (go == null);
            Clean(go);
            return result;
        }

        public static string UpwardsSurvivesAFatherDestroyedOnTheWay()
        {
            GameObject root = MakeReceiver("Root", null);
            GameObject middle = new GameObject("Middle", typeof(Destroyer));
            middle.transform.parent = root.transform;
            GameObject leaf = MakeReceiver("Leaf", middle);
            Destroyer.Victim = "Root";
            Destroyer.Reparent = false;
            Destroyer.DetachSelf = true;
            Trace.Take();
            leaf.SendMessageUpwards("Ping");
            string result = Trace.Take() + "|" + (root == null) + "|" + (leaf.transform.parent == middle.transform);
            Clean(middle);
            return result;
        }

        public static string ComponentSearchesInChildren()
        {
            GameObject root = new GameObject("Root");
            GameObject a = Child("A", root);
            a.AddComponent<Marker>();
            GameObject a1 = Child("A1", a);
            a1.AddComponent<Marker>();
            root.active = false;
            a.active = false;
            string result = (root.GetComponentInChildren<Marker>() == a1.GetComponent<Marker>()) + "|" +
                            root.GetComponentsInChildren<Marker>().Length + "|" + root.GetComponentsInChildren<Marker>(true).Length + "|" +
                            root.GetComponentsInChildren(typeof(Marker)).GetType().Name + "|" +
                            root.transform.GetComponentsInChildren<Transform>(true).Length + "|" +
                            root.GetComponents<Transform>().Length + "|" + (root.GetComponent("Transform") == root.transform) + "|" +
                            (a.GetComponent("Marker") != null);
            Clean(root);
            return result;
        }

        public static string ChildEnumeratorSkipsTheChildMovedIntoADetachedPlace()
        {
            GameObject root = new GameObject("Root");
            GameObject a = Child("A", root);
            Child("B", root);
            Child("C", root);
            List<string> names = new List<string>();
            foreach (Transform child in root.transform)
            {
                names.Add(child.name);
                if (child.name == "A")
                    child.parent = null;
            }
            List<string> all = new List<string>();
            foreach (Transform child in root.transform)
                all.Add(child.name);
            Clean(root, a);
            return string.Join(",", names.ToArray()) + "|" + string.Join(",", all.ToArray());
        }

        public static string LookAtOwnPositionAndAlongUp()
        {
            GameObject go = new GameObject("Looker");
            Transform t = go.transform;
            t.position = new Vector3(1, 2, 3);
            t.localEulerAngles = new Vector3(0, 45, 0);
            t.LookAt(t.position);
            string own = V(t.localEulerAngles);
            t.LookAt(t.position + new Vector3(0, 10, 0));
            string up = V(t.TransformDirection(0, 0, 1));
            t.LookAt(new Vector3(1, 2, 13));
            string ahead = V(t.TransformDirection(0, 0, 1));
            GameObject target = new GameObject("Target");
            Transform deadTarget = target.transform;
            Object.DestroyImmediate(target);
            string dead = Raised(delegate { t.LookAt(deadTarget); }) + " " + V(t.TransformDirection(0, 0, 1));
            Clean(go);
            return own + "|" + up + "|" + ahead + "|" + dead;
        }

        public static string RotateInSelfAndWorld()
        {
            GameObject go = new GameObject("Turner");
            Transform t = go.transform;
            t.rotation = Quaternion.Euler(90, 0, 0);
            t.Rotate(0, 90, 0, Space.Self);
            string self = V(t.forward);
            t.rotation = Quaternion.Euler(90, 0, 0);
            t.Rotate(0, 90, 0, Space.World);
            string world = V(t.forward);
            t.rotation = Quaternion.identity;
            t.Rotate(Vector3.up, 90);
            string axis = V(t.forward);
            t.rotation = Quaternion.identity;
            t.position = new Vector3(1, 0, 0);
            t.RotateAround(Vector3.zero, Vector3.up, 90);
            string around = V(t.position) + " " + V(t.forward);
            t.position = Vector3.zero;
            t.rotation = Quaternion.Euler(0, 90, 0);
            t.Translate(0, 0, 2);
            string translated = V(t.position);
            t.Translate(0, 0, 2, Space.World);
            translated += " " + V(t.position);
            Clean(go);
            return self + "|" + world + "|" + axis + "|" + around + "|" + translated;
        }

        public static string TrackedReferencesCompareByPointer()
        {
            TrackedNativeReference empty = new TrackedNativeReference();
            TrackedNativeReference other = new TrackedNativeReference();
            return (empty == null) + "|" + (empty == other) + "|" + empty.Equals(other) + "|" + empty.Equals("text") + "|" + empty.GetHashCode();
        }

        // A component the engine holds without a game object.
        public static string AccessorsOfALooseComponent(Component loose)
        {
            return (loose.gameObject == null) + "|" + Raised(delegate { Transform t = loose.transform; }) + "|" +
                   Raised(delegate { loose.GetComponent(typeof(Transform)); }) + "|" +
                   Raised(delegate { loose.GetComponent<Transform>(); }) + "|" +
                   Raised(delegate { loose.GetComponentsInChildren(typeof(Transform)); }).Split(':')[0];
        }

        public static string AccessorsOfAPlainObject()
        {
            GameObject go = new GameObject("Plain");
            string result = (go.transform.gameObject == go) + "|" + (go.transform.transform == go.transform) + "|" +
                            ((object)go.rigidbody == null) + "|" + ((object)go.camera == null) + "|" + ((object)go.collider == null) + "|" +
                            ((object)go.transform.renderer == null) + "|" + (go.GetComponent<Camera>() == null) + "|" + go.isStatic;
            Clean(go);
            return result;
        }

        // The generic lookups answer as the lookup by type does: the first component of the class
        // or derived from it, from a game object and from a component alike, and nothing once the
        // component is gone or the receiver is destroyed.
        public static string GenericLookupsAnswerLikeTheTypeLookup()
        {
            GameObject go = new GameObject("Lookup", typeof(Receiver), typeof(SubMarker), typeof(Marker));
            Receiver receiver = go.GetComponent<Receiver>();
            SubMarker sub = go.GetComponent<SubMarker>();
            string result = ((object)go.GetComponent<Marker>() == go.GetComponent(typeof(Marker))) + "|" +
                            go.GetComponent<Marker>().GetType().Name + "|" +
                            ((object)receiver.GetComponent<Marker>() == sub) + "|" +
                            ((object)go.GetComponent<Behaviour>() == receiver) + "|" +
                            ((object)go.GetComponent<Transform>() == go.GetComponent(typeof(Transform))) + "|" +
                            ((object)receiver.transform == go.transform) + "|" + ((object)receiver.gameObject == go) + "|" +
                            ((object)go.GetComponent<Camera>() == null) + "|" + ((object)receiver.GetComponent<Camera>() == null);
            Object.DestroyImmediate(sub);
            result += "|" + go.GetComponent<Marker>().GetType().Name + "|" + receiver.GetComponent<Marker>().GetType().Name;
            Object.DestroyImmediate(go);
            result += "|" + Raised(delegate { go.GetComponent<Marker>(); }) + "|" + Raised(delegate { receiver.GetComponent<Marker>(); }) +
                      "|" + Raised(delegate { Transform t = go.transform; });
            return result;
        }

        public static bool SameObject(Object a, Object b) { return a == b; }
        public static bool Exists(Object a) { return a; }

        // Boxed values of the same size as a boxed bool, dropped at once: their bytes stay behind
        // in memory the next boxes are made in.
        public static void DropBoxedFloats(int count)
        {
            object[] boxes = new object[count];
            for (int i = 0; i < count; i++)
                boxes[i] = 1.25f;
        }

        public static string InputRefusesBadKeysAndTouches()
        {
            return Input.GetKey(0) + "|" + Raised(delegate { Input.GetKey(530); }) + "|" + Raised(delegate { Input.GetKeyDown(-1); }) + "|" +
                   Raised(delegate { Input.GetKey("no such key"); }) + "|" + Input.GetKey("space") + "|" + Input.GetMouseButton(7) + "|" +
                   Raised(delegate { Input.GetTouch(Input.touchCount); }) + "|" + Raised(delegate { Input.GetTouch(-1); }) + "|" +
                   Input.GetAxis("No Such Axis");
        }

        public static string InputReadsTheManager()
        {
            return Input.GetKey(32) + " " + Input.GetKeyDown(32) + " " + Input.GetKeyUp(32) + " " + Input.GetKey("space") + " " +
                   Input.GetKeyDown("space") + " " + Input.anyKeyDown + " " + Input.GetMouseButton(0) + " " + V(Input.mousePosition);
        }
    }
}

namespace ScriptProbes
{
    // Loops the benchmark times from native code: each call runs the read `count` times, so the
    // cost of entering the runtime spreads over the loop.
    public static class ObjectModelBench
    {
        static GameObject s_Object;
        static Transform s_Transform;

        public static GameObject Setup()
        {
            s_Object = new GameObject("Bench", typeof(Marker));
            s_Transform = s_Object.transform;
            s_Transform.position = new Vector3(1, 2, 3);
            return s_Object;
        }

        public static float ReadPosition(int count)
        {
            float sum = 0;
            Transform t = s_Transform;
            for (int i = 0; i < count; i++)
                sum += t.position.x;
            return sum;
        }

        public static int GetTransform(int count)
        {
            int found = 0;
            GameObject go = s_Object;
            for (int i = 0; i < count; i++)
                if ((object)go.GetComponent<Transform>() != null)
                    found++;
            return found;
        }

        public static int GetTransformByType(int count)
        {
            int found = 0;
            GameObject go = s_Object;
            for (int i = 0; i < count; i++)
                if ((object)(go.GetComponent(typeof(Transform)) as Transform) != null)
                    found++;
            return found;
        }

        public static int TransformProperty(int count)
        {
            int found = 0;
            Transform t = s_Transform;
            for (int i = 0; i < count; i++)
                if ((object)t.transform != null)
                    found++;
            return found;
        }

        public static int GetScript(int count)
        {
            int found = 0;
            GameObject go = s_Object;
            for (int i = 0; i < count; i++)
                if ((object)go.GetComponent<Marker>() != null)
                    found++;
            return found;
        }
    }
}
