using QuarnEngine;

// The end-to-end tests' script for the object model and input: it builds a little hierarchy through
// the script API at start, then reports each change of the keys, the "Horizontal" axis, the touches
// and the emulated mouse buttons the replay drives.
public class ObjectModelProbe : MonoBehaviour
{
    float lastAxis;
    int lastTouches;

    void Start()
    {
        GameObject made = new GameObject("Made");
        made.transform.parent = transform;
        made.transform.localPosition = new Vector3(1, 2, 3);
        GameObject found = GameObject.Find("Probe/Made");
        GameObject clone = (GameObject)Instantiate(made, new Vector3(4, 5, 6), Quaternion.identity);
        Debug.Log("ObjectModelProbe found " + found.transform + " at " + Describe(found.transform.position) +
                  ", clone " + clone.name + " at " + Describe(clone.transform.position) + " under " + clone.transform.parent);
        Destroy(clone);
        Debug.Log("ObjectModelProbe key 0 " + Input.GetKey(0) + ", key 530 " + Raised(530));
    }

    static string Raised(int code)
    {
        try { Input.GetKey(code); }
        catch (QuarnException e) { return "raises " + e.Message; }
        return "does not raise";
    }

    static string Describe(Vector3 v) { return v.x + " " + v.y + " " + v.z; }

    void Update()
    {
        if (Input.GetKeyDown("right"))
            Debug.Log("ObjectModelProbe right down, held " + Input.GetKey(275) + ", any " + Input.anyKeyDown);
        if (Input.GetKeyUp(275))
            Debug.Log("ObjectModelProbe right up, axis still above 0 " + (Input.GetAxis("Horizontal") > 0f));
        float axis = Input.GetAxis("Horizontal");
        if (axis == 1f && lastAxis != 1f)
            Debug.Log("ObjectModelProbe axis full");
        if (axis == 0f && lastAxis != 0f)
            Debug.Log("ObjectModelProbe axis back to 0");
        lastAxis = axis;

        int touches = Input.touchCount;
        if (touches != lastTouches)
        {
            string line = "ObjectModelProbe touches " + touches + ", mouse 0 " + Input.GetMouseButton(0) + ", mouse 1 " +
                          Input.GetMouseButton(1);
            if (touches > 0)
            {
                Touch last = Input.GetTouch(touches - 1);
                line += ", last at " + Describe(last.position) + " " + last.phase;
                try { Input.GetTouch(touches); }
                catch (QuarnException e) { line += ", beyond: " + e.Message; }
            }
            Debug.Log(line);
            lastTouches = touches;
        }
        if (Input.GetMouseButtonDown(1))
            Debug.Log("ObjectModelProbe mouse 1 down at " + Describe(Input.mousePosition));
        if (Input.GetMouseButton(1) && Input.touchCount == 2 && Input.GetTouch(0).phase == TouchPhase.Moved)
            Debug.Log("ObjectModelProbe drag at " + Describe(Input.mousePosition));
        if (Input.GetMouseButtonUp(1))
            Debug.Log("ObjectModelProbe mouse 1 up");
    }
}
