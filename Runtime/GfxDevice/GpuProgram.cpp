#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void ReleaseGpuProgram(GpuProgram* program)
{
    if (!program || --program->m_RefCount > 0)
        return;
    if (IsGfxDevice())
        GetGfxDevice().GpuProgramDestroyed(program);
    delete program;
}
