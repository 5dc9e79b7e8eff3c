/*
 * Runs the rotation and matrix probe tables in managed code. Each test passes when its probe
 * reports no failed case. The look-rotation test also captures the log while its probe runs and
 * expects exactly two zero-vector warnings.
 */
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

TEST(ManagedQuaternion, AngleAxisFromToAndVectorRotation) { EXPECT_EQ(RunMathProbe("RotationProbes", "AngleAxisAndFromTo"), ""); }
TEST(ManagedQuaternion, EulerRoundTripsIncludingTheClampedBranch) { EXPECT_EQ(RunMathProbe("RotationProbes", "EulerRoundTrips"), ""); }
TEST(ManagedQuaternion, LerpAndInverseEdgeCases) { EXPECT_EQ(RunMathProbe("RotationProbes", "LerpAndInverse"), ""); }
TEST(ManagedQuaternion, HashAndEquals) { EXPECT_EQ(RunMathProbe("RotationProbes", "HashAndEquals"), ""); }

TEST(ManagedQuaternion, LookRotationFallsBackAndNotesAZeroForwardOncePerCall)
{
    // The capture must exist before the probe runs, so that the probe's warnings are recorded.
    MathLogCapture log;
    EXPECT_EQ(RunMathProbe("RotationProbes", "LookRotation"), "");
    EXPECT_EQ(log.Count("Look rotation viewing vector is zero"), 2u);
}

TEST(ManagedMatrix, IndexersTRSAndBounds) { EXPECT_EQ(RunMathProbe("MatrixProbes", "IndexersAndTRS"), ""); }
TEST(ManagedMatrix, InverseOfSingularMatricesIsZero) { EXPECT_EQ(RunMathProbe("MatrixProbes", "Inverses"), ""); }
TEST(ManagedMatrix, ProductsPointsAndEquality) { EXPECT_EQ(RunMathProbe("MatrixProbes", "Products"), ""); }
