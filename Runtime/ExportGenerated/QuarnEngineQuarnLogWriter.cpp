#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Any thread that writes to the managed console. The text goes out whole, however long, in one write.
void QuarnLogWriter_WriteStringToQuarnLog(MonoString* text)
{
    if (text == nullptr)
        return;
    const std::string utf8 = MonoStringToStd(text);
    ConsoleWrite(utf8.data(), utf8.size());
}
} // namespace

void ExportQuarnLogWriterBindings(InternalCallList& list)
{
    list.Add("QuarnLogWriter", "WriteStringToQuarnLog", &QuarnLogWriter_WriteStringToQuarnLog);
}
