#include <cmath>

#include "Kits/Host/HostMotionKeys.h"
#include "PlatformDependent/iPhonePlayer/HostInputBridge.h"
#include "Tests/Input/InputTestSupport.h"

namespace
{
class ForwardingDelegate : public HostAccelerometerDelegate
{
public:
    void AccelerometerDidAccelerate(double x, double y, double z, double timestamp) override
    {
        ++samples;
        HostInputBridgeAccelerometerSample(float(x), float(y), float(z), timestamp);
    }
    int samples = 0;
};

class MotionKeysTest : public InputFixture
{
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        HostMotionKeys::Shared().Reset();
        previous = HostAccelerometer::Shared().GetDelegate();
        HostAccelerometer::Shared().SetDelegate(&delegate);
    }
    void TearDown() override
    {
        HostAccelerometer::Shared().SetDelegate(previous);
        HostMotionKeys::Shared().Reset();
        InputFixture::TearDown();
    }
    ForwardingDelegate delegate;
    HostAccelerometerDelegate* previous = nullptr;
};

TEST_F(MotionKeysTest, TiltKeysTiltTheDeviceAndReleaseRestsItOnce)
{
    // A recorded sample (a replay's, or a real sensor's) is never replaced by the keys' resting one.
    HostAccelerometer::Shared().Deliver(0.0, -0.7, -0.7, 1.0);
    Frame();
    EXPECT_EQ(delegate.samples, 1) << "unused motion keys leave recorded samples alone";
    float x, y, z;
    GetAcceleration(x, y, z);
    EXPECT_NEAR(y, -0.7f, 1e-5f);

    Key("L", true);
    Key("I", true);
    Frame();
    GetAcceleration(x, y, z);
    const float s = float(std::sin(HostMotionKeys::kTiltDegrees * 3.14159265358979323846 / 180.0));
    EXPECT_NEAR(x, s, 1e-5f);
    EXPECT_NEAR(y, -s, 1e-5f);
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
    EXPECT_LT(z, 0.0f);

    Key("L", false);
    Key("I", false);
    Frame();
    GetAcceleration(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, -1.0f);
    const int afterRest = delegate.samples;
    Frame();
    EXPECT_EQ(delegate.samples, afterRest);
}

// Without a sensor the device still answers from the first frame: one resting sample, then silence
// until a key is used, so the start-up watchdog sees a working accelerometer at once.
TEST_F(MotionKeysTest, ANewSessionGetsOneRestingSampleBeforeAnyOther)
{
    // The fixture installed the input bridge: a new session that forgets the samples of the last one.
    Frame();
    ASSERT_EQ(delegate.samples, 1);
    float x, y, z;
    GetAcceleration(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, -1.0f);
    Frame();
    Frame();
    EXPECT_EQ(delegate.samples, 1);

    // No delegate yet at the first frame: the sample is owed until one is registered.
    HostAccelerometer::Shared().SetDelegate(nullptr);
    HostAccelerometer::Shared().ForgetSamples();
    Frame();
    HostAccelerometer::Shared().SetDelegate(&delegate);
    Frame();
    EXPECT_EQ(delegate.samples, 2);
}

TEST_F(MotionKeysTest, ShakeAlternatesStrongReadingsForAMoment)
{
    HostMotionKeys& keys = HostMotionKeys::Shared();
    keys.OnKey("H", true);
    keys.OnKey("H", false);
    float readings[3];
    for (int i = 0; i < 3; ++i)
    {
        keys.Pump(10.0 + i * 0.05);
        float y, z;
        GetAcceleration(readings[i], y, z);
    }
    EXPECT_GT(std::fabs(readings[0]), 2.0f);
    EXPECT_LT(readings[0] * readings[1], 0.0f);
    EXPECT_LT(readings[1] * readings[2], 0.0f);
    keys.Pump(10.0 + HostMotionKeys::kShakeSeconds + 0.01);
    float x, y, z;
    GetAcceleration(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(keys.IsEngaged());
}
}
