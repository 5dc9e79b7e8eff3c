// A native plug-in library as a game would ship one beside its assemblies: scripts call it through
// DllImport, and it answers them later, from a thread of its own, through the player's exported
// message entry point (resolved from the executable when the library is loaded).
#include <string>
#include <thread>

extern "C" void QuarnSendScriptMessage(const char* objectName, const char* methodName, const char* message);

extern "C" __attribute__((visibility("default"))) void MessagePluginSendFromThread(const char* objectName,
                                                                                   const char* methodName,
                                                                                   const char* message)
{
    // Copied: the caller's strings are the marshaller's and end with this call.
    const std::string object = objectName ? objectName : "";
    const std::string method = methodName ? methodName : "";
    const std::string text = message ? message : "";
    std::thread([object, method, text] { QuarnSendScriptMessage(object.c_str(), method.c_str(), text.c_str()); }).join();
}
