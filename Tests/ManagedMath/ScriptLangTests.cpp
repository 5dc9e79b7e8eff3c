/*
 * Runs the script-language probe tables for arrays, for-in loops and parsers in managed code. Each
 * test passes when its probe reports no failed case.
 */
#include "Tests/ManagedMath/ManagedMathTestSupport.h"

TEST(ScriptLanguageRuntime, ArraysGrowOnWriteAndKeepStringsWhole) { EXPECT_EQ(RunMathProbe("ScriptLangProbes", "Arrays"), ""); }
TEST(ScriptLanguageRuntime, ForInLoopsWriteBackThroughListEnumerators) { EXPECT_EQ(RunMathProbe("ScriptLangProbes", "ForInLoops"), ""); }
TEST(ScriptLanguageRuntime, ParsersTruncateRaiseAndIgnoreTheThreadCulture) { EXPECT_EQ(RunMathProbe("ScriptLangProbes", "Parsers"), ""); }
