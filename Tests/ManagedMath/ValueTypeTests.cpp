/*
 * Runs the vector, Mathf, colour and rect probe tables in managed code, with one test per table.
 * Each test passes when its probe's report is empty. Otherwise the report names the failed cases,
 * and the assertion message shows which ones.
 */
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

// Each probe runs a C# case table and reports the cases that failed.
TEST(ManagedFloatSemantics, ExpressionsEvaluateInDoubleAndRoundWhenStored)
{
    // The expected rounding lives in the probe's table, so a change to floating-point evaluation
    // shows up there as named cases.
    EXPECT_EQ(RunMathProbe("VectorProbes", "DoubleEvaluation"), "");
}

TEST(ManagedVectors, NormalizeAtTheThresholdAndWithNaN) { EXPECT_EQ(RunMathProbe("VectorProbes", "Normalize"), ""); }
TEST(ManagedVectors, Vector2EqualityIsApproximate) { EXPECT_EQ(RunMathProbe("VectorProbes", "Vector2Equality"), ""); }
TEST(ManagedVectors, HashesUseRawBitsAndEqualsMatchesNaN) { EXPECT_EQ(RunMathProbe("VectorProbes", "HashesAndEquals"), ""); }
TEST(ManagedVectors, LerpDotIndexerAndInvariantText) { EXPECT_EQ(RunMathProbe("VectorProbes", "Operations"), ""); }

TEST(ManagedMathf, ClampMinMaxAndLerpEdgeCases) { EXPECT_EQ(RunMathProbe("MathfProbes", "ClampMinMaxLerp"), ""); }
TEST(ManagedMathf, RoundingToEvenAndSaturatingFloor) { EXPECT_EQ(RunMathProbe("MathfProbes", "RoundingAndConversions"), ""); }
TEST(ManagedColours, Color32TruncatesAfterClampAndNaNGivesZero) { EXPECT_EQ(RunMathProbe("MathfProbes", "Colours"), ""); }
TEST(ManagedRects, ContainsIsHalfOpenAndEdgeSettersKeepTheOtherEdge) { EXPECT_EQ(RunMathProbe("MathfProbes", "Rects"), ""); }
