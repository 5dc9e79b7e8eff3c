#pragma once
// Linked programs kept from launch to launch in the driver's own binary form. A later launch loads
// them instead of compiling their sources, so the driver's shader-language compiler (whose one-time
// set-up alone is a good part of the first frame) does not run on the way to it. The folder is the
// player's cache folder; without one (tests, tools) nothing is kept or looked up.
#include <string>

void SetProgramBinaryFolderGLES20(const std::string& folder);

// A new program linked from the binary kept for exactly `description` (everything the linked program
// follows from: its sources and attribute bindings), or 0: a missing, damaged or foreign binary
// (another driver, another description) leaves the caller to compile as usual.
unsigned LoadProgramBinaryGLES20(const std::string& description);

// Keeps the binary of the linked `program` made from `description`. A failure costs only the next
// launch its compile.
void StoreProgramBinaryGLES20(unsigned program, const std::string& description);
