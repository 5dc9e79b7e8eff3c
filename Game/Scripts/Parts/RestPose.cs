using QuarnEngine;

// The designed local pose of a table piece with a body: held there, kinematic, while the table
// stands still; handed to physics once play runs.
public struct RestPose
{
    public Quaternion rotation;
    public Vector3 position;

    public static RestPose Of(Transform t)
    {
        RestPose pose;
        pose.rotation = t.localRotation;
        pose.position = t.localPosition;
        return pose;
    }

    // Answers whether play is running (the body has been made dynamic then).
    public bool Hold(Transform t, Rigidbody body, bool running)
    {
        if (!running)
        {
            t.localRotation = rotation;
            t.localPosition = position;
        }
        return FollowPlay(body, running);
    }

    // A table piece's body is kinematic while the table stands still and dynamic while it runs;
    // answers whether it runs.
    public static bool FollowPlay(Rigidbody body, bool running)
    {
        if (!running)
        {
            body.isKinematic = true;
            return false;
        }
        if (body.isKinematic)
            body.isKinematic = false;
        return true;
    }
}
