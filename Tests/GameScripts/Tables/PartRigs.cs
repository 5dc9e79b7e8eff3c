using System.Reflection;
using QuarnEngine;
using QuarnGame;
using Object = QuarnEngine.Object;

namespace GameTables
{
    // Small test tables for the playfield parts: balls, contacts and triggers delivered the way the
    // physics reports them, and a look at the parts' private state where nothing else shows it.
    public static class PartRigs
    {
        const BindingFlags Members = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance;

        // Play as the table runs it: four game seconds to the real one.
        public const float PlayTimeScale = 4;

        public static void StartPlay()
        {
            GameState.isRunning = true;
            GameState.effectsVolume = 1;
            GameHud.score = 0;
            GameHud.litTargets = new QuarnScript.Lang.ScriptArray();
            Time.timeScale = PlayTimeScale;
        }

        public static void EndPlay()
        {
            GameState.isRunning = false;
            GameHud.score = 0;
            Time.timeScale = 1;
            TouchControls.plungerPulled = false;
            TouchControls.nudgeRequested = false;
        }

        // Frames that cover `seconds` of game time at the play time scale.
        public static int FramesFor(float seconds)
        {
            return (int)System.Math.Ceiling(seconds * 30 / PlayTimeScale);
        }

        public static Rigidbody Ball(string name, Vector3 position)
        {
            GameObject ball = new GameObject(name);
            ball.AddComponent<SphereCollider>();
            Rigidbody body = ball.AddComponent<Rigidbody>();
            ball.transform.position = position;
            body.position = position;
            return body;
        }

        public static GameObject Piece(string name, Vector3 position, Transform parent)
        {
            GameObject piece = new GameObject(name);
            if (parent != null)
                piece.transform.parent = parent;
            piece.transform.position = position;
            return piece;
        }

        // A contact as the physics delivers it to `part`'s side: the other body, its first contact
        // normal (pointing from the other side into the part) and the relative velocity.
        public static Collision Contact(Rigidbody other, Vector3 normal, Vector3 relativeVelocity, int contacts)
        {
            Collision collision = new Collision();
            typeof(Collision).GetField("m_Rigidbody", Members).SetValue(collision, other);
            typeof(Collision).GetField("m_Collider", Members).SetValue(collision, other.GetComponent<Collider>());
            typeof(Collision).GetField("m_RelativeVelocity", Members).SetValue(collision, relativeVelocity);
            object contact = new ContactPoint();
            typeof(ContactPoint).GetField("m_Normal", Members).SetValue(contact, normal);
            ContactPoint[] points = new ContactPoint[contacts];
            for (int i = 0; i < contacts; i++)
                points[i] = (ContactPoint)contact;
            typeof(Collision).GetField("m_Contacts", Members).SetValue(collision, points);
            return collision;
        }

        public static Collision Contact(Rigidbody other)
        {
            return Contact(other, Vector3.up, Vector3.zero, 1);
        }

        public static object Call(object target, string method, params object[] args)
        {
            MethodInfo m = target.GetType().GetMethod(method, Members);
            try
            {
                return m.Invoke(target, args);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static void Hit(Component part, Rigidbody ball) { Call(part, "OnCollisionEnter", Contact(ball)); }

        public static void Hit(Component part, Collision collision) { Call(part, "OnCollisionEnter", collision); }

        public static void Enter(Component part, Rigidbody ball) { Call(part, "OnTriggerEnter", ball.GetComponent<Collider>()); }

        public static T Get<T>(object target, string field)
        {
            return (T)target.GetType().GetField(field, Members).GetValue(target);
        }

        public static void Set(object target, string field, object value)
        {
            target.GetType().GetField(field, Members).SetValue(target, value);
        }

        // Parts that sound carry their audio source as the shipped ones do (the fixture plays nothing).
        public static AudioSource Source(Component part)
        {
            AudioSource source = part.GetComponent<AudioSource>();
            return source != null ? source : part.gameObject.AddComponent<AudioSource>();
        }

        public static bool Near(Vector3 a, Vector3 b, float tolerance)
        {
            return (a - b).magnitude <= tolerance;
        }

        public static string Show(Vector3 v)
        {
            return "(" + v.x + ", " + v.y + ", " + v.z + ")";
        }

        public static void Destroy(Component part)
        {
            if (part != null)
                Object.DestroyImmediate(part.transform.root.gameObject);
        }
    }
}
