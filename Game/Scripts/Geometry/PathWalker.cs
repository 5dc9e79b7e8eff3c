using QuarnEngine;

// A pose walked along a track's path while it is rebuilt: moved forward, turned about the world's
// up axis and swung round a centre, all in script arithmetic, so a walk of a hundred steps costs
// no engine call per step.
public class PathWalker
{
    const float DegreesToRadians = 0.0174532924f;

    public Vector3 position;
    public Quaternion rotation;

    public Vector3 forward { get { return rotation * Vector3.forward; } }

    public void Place(Transform at)
    {
        position = at.position;
        rotation = at.rotation;
    }

    public void Place(Vector3 at)
    {
        position = at;
        rotation = Quaternion.identity;
    }

    public void Move(float distance)
    {
        position += forward * distance;
    }

    // The same as adding `degrees` to the yaw of the pose's Euler angles: a turn about world up
    // applied after the pose's own rotation.
    public void Turn(float degrees)
    {
        rotation = Normalized(Yaw(degrees) * rotation);
    }

    public void RotateAround(Vector3 centre, float degrees)
    {
        Quaternion q = Yaw(degrees);
        position = centre + q * (position - centre);
        rotation = Normalized(q * rotation);
    }

    // Faces `target` with world up kept up; a target too close to give a direction leaves the
    // pose as it is.
    public void LookAt(Vector3 target)
    {
        Vector3 towards = target - position;
        if (towards.sqrMagnitude > 1e-10f)
            rotation = Quaternion.LookRotation(towards, Vector3.up);
    }

    // The pose as a matrix: rotation, then translation.
    public Matrix4x4 Matrix() { return Pose(position, rotation); }

    public static Matrix4x4 Pose(Vector3 p, Quaternion q)
    {
        float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
        float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        Matrix4x4 m;
        m.m00 = 1 - (yy + zz); m.m01 = xy - wz; m.m02 = xz + wy; m.m03 = p.x;
        m.m10 = xy + wz; m.m11 = 1 - (xx + zz); m.m12 = yz - wx; m.m13 = p.y;
        m.m20 = xz - wy; m.m21 = yz + wx; m.m22 = 1 - (xx + yy); m.m23 = p.z;
        m.m30 = 0; m.m31 = 0; m.m32 = 0; m.m33 = 1;
        return m;
    }

    static Quaternion Yaw(float degrees)
    {
        float half = degrees * 0.5f * DegreesToRadians;
        return new Quaternion(0, Mathf.Sin(half), 0, Mathf.Cos(half));
    }

    static Quaternion Normalized(Quaternion q)
    {
        float length = Mathf.Sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return new Quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
    }
}
