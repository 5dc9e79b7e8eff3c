/*
 * Readable class names from type_info names, and conversion between instance IDs and file-local
 * references, with 0 kept as the null reference in both directions.
 */
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <cxxabi.h>
#include <cstdlib>

std::string SerializeDetail::ClassNameFromTypeInfoName(const char* mangled)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // If demangling fails, the mangled name is used as it is.
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    // Only the part after the last "::" is kept, so "ns::Mesh" gives "Mesh".
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

InstanceID SerializedFileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID)
{
    if (pathID == 0)
        return 0;
    return FileAndPathIDToInstanceID(fileID, pathID);
}

void SerializedInstanceIDToFileAndPathID(InstanceID instanceID, SInt32& fileID, SInt32& pathID)
{
    fileID = 0;
    pathID = 0;
    if (instanceID == 0)
        return;
    InstanceIDToFileAndPathID(instanceID, &fileID, &pathID);
}
