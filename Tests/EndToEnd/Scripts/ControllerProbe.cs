using QuarnEngine;

// The character controller's end-to-end script: walks its capsule towards a wall with SimpleMove
// every frame, then logs where it stopped and what it touched, and quits.
public class ControllerProbe : MonoBehaviour
{
    CharacterController controller;
    bool done;

    void Start() { controller = (CharacterController)GetComponent(typeof(CharacterController)); }

    void Update()
    {
        if (done)
            return;
        bool grounded = controller.SimpleMove(new Vector3(2, 0, 0));
        if (Time.time < 3.0f)
            return;
        done = true;
        Vector3 p = transform.position;
        Debug.Log("ControllerProbe at " + p.x.ToString("F2") + " " + p.y.ToString("F2") + " grounded " + grounded +
                  " flags " + (int)controller.collisionFlags);
        Application.Quit();
    }
}
