using QuarnEngine;
using QuarnGame;

// What the editor camera and the play camera share: the camera orbits a pivot at a distance along
// pitch and yaw; the start-up fly-in, following the ball (or the middle of two), and the one-turn
// orbit around a point that a kick-out hole asks for. Each subclass keeps its own angle statics.
public abstract class OrbitCamera : MonoBehaviour
{
    public Transform pivot;
    protected Transform cameraTransform;
    protected GameObject secondBall;
    protected float distance;
    public float orbitSpeed = 40;
    public float speedFactor = 1;
    protected float lastYaw, lastPitch, lastDistance;
    protected int mode;
    protected Vector3 focusPoint;
    protected Quaternion orbitRotation;
    protected Vector3 orbitPosition;
    protected Vector3 savedPosition;
    protected Quaternion savedRotation;
    protected Vector3 savedPivotPosition;
    protected float focusStartYaw, focusTurn, focusStartDistance;
    protected float followLimit;
    protected Vector3 pivotTarget;
    protected float maxDistance;
    protected float minDistance;
    protected float tiltOffset;
    protected Vector3 introPosition;
    protected float ballMidZ, ballMidY;
    protected float zoomInput, pitchInput;
    protected Rect touchArea;
    protected bool touchActive;
    protected float lastPinch;

    protected abstract float Yaw { get; set; }
    protected abstract float Pitch { get; set; }

    public static float ClampAngle(float angle, float min, float max)
    {
        if (angle < -360)
            angle += 360;
        if (angle > 360)
            angle -= 360;
        return Mathf.Clamp(angle, min, max);
    }

    protected float Rate() { return orbitSpeed * Time.deltaTime * speedFactor; }

    // Minimum distance and fly-in target from the screen's aspect: both fitted to 4:3 and 16:9.
    public static float MinimumDistance(float aspect)
    {
        return -11.25f * aspect + 37;
    }

    public static Vector3 IntroPosition(float aspect)
    {
        float span = 4.0f / 3.0f - 16.0f / 9.0f;
        float t = aspect - 4.0f / 3.0f;
        return new Vector3(0, 14.14133f + 3.21394f / span * t, -31.45371f - 2.83039f / span * t);
    }

    protected void SetUpFromAspect(float aspect)
    {
        minDistance = MinimumDistance(aspect);
        introPosition = IntroPosition(aspect);
    }

    protected void SetUpCommon(float touchTop, float touchMargin)
    {
        touchActive = false;
        touchArea = new Rect(0, touchTop, Screen.width, checked(Screen.height - (int)touchMargin));
        cameraTransform = transform;
        Yaw = cameraTransform.eulerAngles.y;
        Pitch = cameraTransform.eulerAngles.x;
        distance = lastDistance = 55;
        Camera main = Camera.main;
        SetUpFromAspect(main != null ? main.aspect : 4.0f / 3.0f);
        // The level places the camera where the fly-in ends; it starts from the far orbit instead,
        // so the fly-in has a way to go.
        ApplyPose(pivot.position);
    }

    protected void ApplyPose(Vector3 center)
    {
        orbitRotation = Quaternion.Euler(Pitch, Yaw, 0);
        orbitPosition = orbitRotation * new Vector3(0, 0, -distance) + center;
        cameraTransform.rotation = orbitRotation;
        cameraTransform.position = orbitPosition;
    }

    protected void ReadPinch(int n)
    {
        if (n == 2 && touchActive)
        {
            Touch a = Input.GetTouch(0), b = Input.GetTouch(1);
            if (a.phase == TouchPhase.Moved || b.phase == TouchPhase.Moved)
            {
                float d = (a.position - b.position).magnitude;
                if (lastPinch != 0)
                    zoomInput = (lastPinch - d) * 0.06f;
                lastPinch = d;
            }
        }
    }

    protected bool TouchStarts(int n)
    {
        return (n == 1 && touchArea.Contains(Input.GetTouch(0).position)) ||
               (n == 2 && touchArea.Contains(Input.GetTouch(1).position));
    }

    public void FocusOn(Transform target)
    {
        savedPosition = cameraTransform.position;
        savedRotation = cameraTransform.rotation;
        mode = 1;
        focusStartYaw = Yaw;
        focusStartDistance = distance;
        focusPoint = target.position;
        savedPivotPosition = pivot.position;
    }

    // Runs the focus orbit or return; false in the normal mode.
    protected bool RunFocusModes()
    {
        if (mode == 1)
        {
            float r = Rate();
            Yaw += r * 2;
            Pitch = ClampAngle(Pitch, 40, 90);
            focusTurn = Yaw - focusStartYaw;
            float t = focusTurn <= 180 ? focusTurn / 180 : 1 - (focusTurn - 180) / 180;
            pivot.position = Vector3.Lerp(savedPivotPosition, focusPoint, t);
            distance = Mathf.Lerp(focusStartDistance, 10, t);
            if (distance != lastDistance || Yaw != lastYaw || Pitch != lastPitch)
                ApplyPose(pivot.position);
            lastDistance = distance;
            lastYaw = Yaw;
            lastPitch = Pitch;
            if (focusTurn >= 355)
            {
                cameraTransform.position = savedPosition;
                cameraTransform.rotation = savedRotation;
                if (GameState.playPhase == 2)
                {
                    mode = 2;
                }
                else
                {
                    mode = 0;
                    Yaw = focusStartYaw;
                }
                pivot.position = savedPivotPosition;
            }
            return true;
        }
        if (mode == 2)
        {
            // The wide view is for two balls in play: once one is lost, the camera goes back to
            // following the ball left instead of looking at the holes while it rolls out of view.
            if (GameState.playPhase < 2)
            {
                mode = 0;
                pivot.position = savedPivotPosition;
                cameraTransform.rotation = savedRotation;
                return false;
            }
            float dt = Time.deltaTime;
            distance += dt * speedFactor * 0.25f;
            Vector3 p = pivot.position;
            p.z -= dt * speedFactor;
            if (p.z < 9.0676f)
                p.z = 9.0676f;
            pivot.position = p;
            Yaw = focusStartYaw;
            cameraTransform.position = orbitRotation * new Vector3(0, 0, -distance) + pivot.position;
            cameraTransform.rotation = savedRotation;
            lastDistance = distance;
            if (distance > maxDistance)
            {
                distance = maxDistance;
                mode = 0;
                pivot.position = savedPivotPosition;
                cameraTransform.rotation = savedRotation;
            }
            return true;
        }
        return false;
    }

    // Whether the second ball's position may be used for the middle of two balls.
    protected virtual bool UsesSecondBall() { return true; }

    protected void Follow(float pitchRate)
    {
        float r = Rate();
        distance += r * 0.25f * zoomInput;
        if (distance > maxDistance)
            distance = maxDistance;
        if (distance < minDistance)
            distance = minDistance;
        Pitch = ClampAngle(Pitch + r * pitchInput * pitchRate, 40, 90);
        maxDistance = Pitch * 0.34f + 14.4f;
        followLimit = Mathf.Clamp(distance * -0.5333f + 24, 0, 16);
        // Between balls there is nothing to follow: hold still until the next one exists.
        GameObject ball = GameState.ballObject;
        if (ball == null)
            return;
        Vector3 ballPosition = ball.transform.position;
        if (ballPosition.y < -2)
            return;
        float dt = Time.deltaTime;
        pivotTarget = pivot.position;
        if (GameState.playPhase == 1)
        {
            pivotTarget.z = Mathf.Lerp(pivotTarget.z, ballPosition.z, dt);
            pivotTarget.x = 0;
            pivotTarget.y = 0;
        }
        else
        {
            if (secondBall == null)
                secondBall = GameObject.Find(ContentNames.Objects.BallName);
            if (secondBall != null && UsesSecondBall())
            {
                Vector3 second = secondBall.transform.position;
                ballMidZ = (ballPosition.z + second.z) * 0.5f;
                ballMidY = (ballPosition.y + second.y) * 0.5f;
            }
            pivotTarget.z = Mathf.Lerp(pivotTarget.z, ballMidZ, dt);
            pivotTarget.x = 0;
            pivotTarget.y = Mathf.Lerp(pivotTarget.y, ballMidY, dt);
        }
        pivotTarget.z = Mathf.Clamp(pivotTarget.z, -followLimit, followLimit);
        pivot.position = pivotTarget;
        orbitRotation = Quaternion.Euler(Pitch, Yaw, 0);
        orbitPosition = orbitRotation * new Vector3(0, 0, -distance) + pivotTarget;
        tiltOffset = (Pitch * 0.2f - 18) * (distance / 30 - 0.5f);
        orbitPosition.z += tiltOffset;
        cameraTransform.rotation = orbitRotation;
        cameraTransform.position = orbitPosition;
    }

    // Winds the yaw back to 0 during the fly-in.
    protected void BringYawToZero(float r)
    {
        float y360 = Yaw % 360;
        if (y360 > 3)
        {
            Yaw -= r;
            if (Yaw % 360 < 3)
                Yaw = 0;
        }
        if (Yaw < -3 || y360 < 357)
        {
            Yaw += r;
            if (Yaw > -3 || Yaw % 360 > 357)
                Yaw = 0;
        }
    }

    // The fly-in; answers true on the frame it ends.
    protected bool Intro(float approach, bool blendRotation)
    {
        Camera main = Camera.main;
        if (main != null && main.orthographic)
            main.orthographic = false;
        GameObject ball = GameState.ballObject;
        if (ball == null)
            return false;
        float dt = Time.deltaTime;
        if (blendRotation)
            cameraTransform.rotation = Quaternion.Lerp(cameraTransform.rotation, Quaternion.Euler(40, 0, 0), dt * 3);
        cameraTransform.position = Vector3.Lerp(cameraTransform.position, introPosition, dt * approach);
        pivot.position = Vector3.Lerp(pivot.position, ball.transform.position, dt * approach);
        BringYawToZero(Rate());
        Vector3 p = pivot.position;
        if (p.x > 0)
            p.x = 0;
        if (p.z < -16)
            p.z = -16;
        pivot.position = p;
        distance = Mathf.Lerp(distance, minDistance, dt);
        float pitchNow = cameraTransform.eulerAngles.x;
        bool angleDone = !blendRotation || (pitchNow > 39 && pitchNow < 41);
        if (distance < minDistance + 0.1f && angleDone && pivot.position.z == -16)
        {
            distance = minDistance;
            cameraTransform.position = introPosition;
            if (blendRotation)
                pivot.rotation = Quaternion.identity;
            GameState.viewReady = true;
            maxDistance = 28;
            return true;
        }
        return false;
    }
}
