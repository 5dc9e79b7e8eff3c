using QuarnEngine;

// The physics end-to-end test's script, on a falling ball, the floor it lands on and a trigger
// it falls through: logs each physics message as its object sees it. The ball casts a ray at
// the floor once it rests and quits.
public class PhysicsProbe : MonoBehaviour
{
    bool done;

    void OnCollisionEnter(Collision collision)
    {
        ContactPoint[] contacts = collision.contacts;
        string body = collision.rigidbody == null ? "none" : collision.rigidbody.gameObject.name;
        Debug.Log("PhysicsProbe " + gameObject.name + " OnCollisionEnter " + collision.gameObject.name +
                  " contacts " + contacts.Length + " rigidbody " + body +
                  " speed " + collision.relativeVelocity.magnitude.ToString("F1") +
                  " vy " + collision.relativeVelocity.y.ToString("F0") +
                  " normal " + (contacts.Length > 0 ? contacts[0].normal.y.ToString("F0") : "-") +
                  " this " + (contacts.Length > 0 ? contacts[0].thisCollider.gameObject.name : "-"));
    }

    void OnTriggerEnter(Collider other) { Debug.Log("PhysicsProbe " + gameObject.name + " OnTriggerEnter " + other.gameObject.name); }
    void OnTriggerExit(Collider other) { Debug.Log("PhysicsProbe " + gameObject.name + " OnTriggerExit " + other.gameObject.name); }

    void Update()
    {
        if (done || gameObject.name != "Ball" || Time.time < 2.0f)
            return;
        done = true;
        RaycastHit hit;
        bool found = Physics.Raycast(new Vector3(3, 5, 0), new Vector3(0, -2, 0), out hit, 100.0f);
        Debug.Log("PhysicsProbe raycast " + found + " " + (found ? hit.collider.gameObject.name + " at " + hit.distance.ToString("F2") : ""));
        RaycastHit nothing;
        bool zero = Physics.Raycast(new Vector3(3, 5, 0), Vector3.zero, out nothing, 100.0f);
        Debug.Log("PhysicsProbe zero direction " + zero + " collider null " + (nothing.collider == null));
        Collider[] empty = Physics.OverlapSphere(new Vector3(0, 50, 0), 1.0f);
        Collider[] around = Physics.OverlapSphere(transform.position, 0.6f);
        Debug.Log("PhysicsProbe overlap empty " + (empty != null && empty.Length == 0) + ", around the ball " + around.Length);
        Application.Quit();
    }
}
