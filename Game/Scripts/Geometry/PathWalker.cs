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

    // The rotation that faces `forward` with world up kept up, as the engine's look rotation
    // gives it, in script arithmetic; a direction along up (or none) is left to the engine.
    public static Quaternion Facing(Vector3 forward)
    {
        float length = Mathf.Sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
        // The right axis is up x forward = (f.z, 0, -f.x): it vanishes for a direction along up.
        float side = Mathf.Sqrt(forward.x * forward.x + forward.z * forward.z);
        if (!(length > 1e-6f) || !(side > 1e-4f * length))
            return Quaternion.LookRotation(forward, Vector3.up);
        float fx = forward.x / length, fy = forward.y / length, fz = forward.z / length;
        float rx = forward.z / side, rz = -forward.x / side;
        // The up axis is forward x right.
        float ux = fy * rz, uy = fz * rx - fx * rz, uz = -fy * rx;
        return FromBasis(rx, 0, rz, ux, uy, uz, fx, fy, fz);
    }

    // The rotation whose columns are the right, up and forward axes given.
    static Quaternion FromBasis(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22)
    {
        float trace = m00 + m11 + m22;
        if (trace > 0)
        {
            float s = Mathf.Sqrt(trace + 1) * 2;
            return new Quaternion((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s);
        }
        if (m00 > m11 && m00 > m22)
        {
            float s = Mathf.Sqrt(1 + m00 - m11 - m22) * 2;
            return new Quaternion(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
        }
        if (m11 > m22)
        {
            float s = Mathf.Sqrt(1 + m11 - m00 - m22) * 2;
            return new Quaternion((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
        }
        float t = Mathf.Sqrt(1 + m22 - m00 - m11) * 2;
        return new Quaternion((m02 + m20) / t, (m12 + m21) / t, 0.25f * t, (m10 - m01) / t);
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
