#pragma once
// The runtime of the managed-math tests (started once per process) and calls into the probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"

class MonoManager;
extern MonoManager* gMathManager;
extern std::vector<std::string> gMathLogged;

struct MathLogCapture
{
    MathLogCapture();
    ~MathLogCapture();
    size_t Count(const std::string& text) const;
};

MonoClass* MathProbeClass(const char* name);
// Runs a static probe method that takes no argument; a managed exception fails the test.
MonoObject* CallMathProbe(const char* klass, const char* method, void** args = nullptr);
// Runs a probe table and returns its failure report ("" when every case held).
std::string RunMathProbe(const char* klass, const char* method);
