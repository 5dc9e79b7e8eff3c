using System.Globalization;
using QuarnEngine;

// Put on a body thrown at a flipper: logs "flipper-touch <body> impact <impact>" when it first
// touches one, the impact measured the way the flipper measures it, so a test knows the touch was
// hard enough to be heard had the flipper sounded it.
public class FlipperTouchLog : MonoBehaviour
{
    bool logged;

    void OnCollisionEnter(Collision collision)
    {
        if (logged || collision.gameObject.GetComponent<FlipperController>() == null)
            return;
        ContactPoint[] contacts = collision.contacts;
        if (contacts == null || contacts.Length == 0)
            return;
        float impact = Mathf.Abs(Vector3.Dot(collision.relativeVelocity, contacts[0].normal.normalized));
        logged = true;
        Debug.Log("flipper-touch " + name + " impact " + impact.ToString("0.###", CultureInfo.InvariantCulture));
    }
}
