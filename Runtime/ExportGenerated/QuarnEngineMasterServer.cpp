// Internal calls of the managed MasterServer and HostData.
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Every MasterServer binding gets the engine's master server interface through this helper. When
// none exists it raises a managed null exception instead of handing back a null reference.
MasterServerInterface& Master()
{
    MasterServerInterface* master = GetMasterServerInterface();
    if (!master)
        RaiseNullExceptionObject();
    return *master;
}

// Turns a null managed string into an empty std::string. This lets the host-list and register
// calls accept null type, name or comment arguments without raising.
std::string Text(MonoString* s)
{
    return s ? MonoStringToStd(s) : std::string();
}

// An ip with every bit set is reported as an empty string rather than formatted. Any other ip is
// formatted with ToString(false).
MonoString* MasterServer_GetIP()
{
    const NetworkKit::Address address = Master().GetMasterServerAddress();
    return CreateMonoStringFromStd(address.ip == 0xFFFFFFFFu ? std::string() : address.ToString(false));
}
// Resolves the text to an ip and keeps the stored port. If resolution fails, it logs an error and
// returns, leaving the previous address untouched. A null argument is resolved as empty text.
void MasterServer_SetIP(MonoString* ip)
{
    NetworkKit::Address address = Master().GetMasterServerAddress();
    uint32_t resolved = 0;
    if (!NetworkKit::ResolveHost(Text(ip).c_str(), &resolved))
    {
        ErrorString("Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to you.");
        return;
    }
    address.ip = resolved;
    // The whole address read at the top is written back, so only the ip changes and the port is
    // kept.
    Master().SetMasterServerAddress(address);
}
int MasterServer_GetPort() { return Master().GetMasterServerAddress().port; }
// The port is cut to 16 bits before storing, so 70000 becomes 70000 - 65536 = 4464. The
// read-modify-write keeps the stored ip.
void MasterServer_SetPort(int port)
{
    NetworkKit::Address address = Master().GetMasterServerAddress();
    address.port = uint16_t(port);
    Master().SetMasterServerAddress(address);
}
int MasterServer_GetUpdateRate() { return Master().GetUpdateRate(); }
void MasterServer_SetUpdateRate(int rate) { Master().SetUpdateRate(rate); }
mono_bool MasterServer_GetDedicated() { return Master().GetDedicatedServer(); }
void MasterServer_SetDedicated(mono_bool dedicated) { Master().SetDedicatedServer(dedicated != 0); }
void MasterServer_RequestHostList(MonoString* type) { Master().QueryHostList(Text(type)); }
void MasterServer_RegisterHost(MonoString* type, MonoString* name, MonoString* comment) { Master().RegisterHost(Text(type), Text(name), Text(comment)); }
void MasterServer_UnregisterHost() { Master().UnregisterHost(); }
void MasterServer_ClearHostList() { Master().ClearHostList(); }

// Looks the field up by name on every call. If the managed class has no such field, the write is
// skipped without error. For int fields, value points at the data; for reference fields, it is the
// object itself.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}

// Builds a new managed HostData array from the native host list on each poll. It returns null when
// the class cache is not loaded or lacks the HostData class. Master() runs before that check, so a
// missing interface raises even then.
MonoArray* MasterServer_PollHostList()
{
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    const std::vector<HostData>& hosts = Master().GetHostList();
    if (!classes || !classes->hostData)
        return nullptr;
    MonoDomain* domain = mono_domain_get();
    MonoArray* result = mono_array_new(domain, classes->hostData, hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        MonoObject* data = mono_object_new(domain, classes->hostData);
        // Each value is staged in an int32_t local, so the pointer handed to SetField always
        // points at a 4-byte int whatever type HostData uses.
        int32_t nat = host.useNat, players = host.connectedPlayers, limit = host.playerLimit, port = host.port;
        // The flag is normalised to exactly 0 or 1.
        int32_t password = host.passwordProtected ? 1 : 0;
        SetField(data, classes->hostData, "m_Nat", &nat);
        SetField(data, classes->hostData, "m_GameType", CreateMonoStringFromStd(host.gameType));
        SetField(data, classes->hostData, "m_GameName", CreateMonoStringFromStd(host.gameName));
        SetField(data, classes->hostData, "m_ConnectedPlayers", &players);
        SetField(data, classes->hostData, "m_PlayerLimit", &limit);
        // The ip list becomes a managed string array of the same length. An empty list gives a
        // zero-length array, not null.
        MonoArray* ips = mono_array_new(domain, mono_get_string_class(), host.ip.size());
        for (size_t k = 0; k < host.ip.size(); ++k)
            mono_array_setref(ips, k, CreateMonoStringFromStd(host.ip[k]));
        SetField(data, classes->hostData, "m_IP", ips);
        SetField(data, classes->hostData, "m_Port", &port);
        SetField(data, classes->hostData, "m_PasswordProtected", &password);
        SetField(data, classes->hostData, "m_Comment", CreateMonoStringFromStd(host.comment));
        SetField(data, classes->hostData, "m_GUID", CreateMonoStringFromStd(host.guid));
        // mono_array_setref is the Mono store for reference elements, and it applies the
        // collector's write barrier.
        mono_array_setref(result, i, data);
    }
    return result;
}
} // namespace

#define ADD(klass, method, function) list.Add(klass, method, &function)

void ExportMasterServerBindings(InternalCallList& list)
{
    ADD("MasterServer", "get_ipAddress", MasterServer_GetIP);
    ADD("MasterServer", "set_ipAddress", MasterServer_SetIP);
    ADD("MasterServer", "get_port", MasterServer_GetPort);
    ADD("MasterServer", "set_port", MasterServer_SetPort);
    ADD("MasterServer", "get_updateRate", MasterServer_GetUpdateRate);
    ADD("MasterServer", "set_updateRate", MasterServer_SetUpdateRate);
    ADD("MasterServer", "get_dedicatedServer", MasterServer_GetDedicated);
    ADD("MasterServer", "set_dedicatedServer", MasterServer_SetDedicated);
    ADD("MasterServer", "RequestHostList", MasterServer_RequestHostList);
    ADD("MasterServer", "PollHostList", MasterServer_PollHostList);
    ADD("MasterServer", "RegisterHost", MasterServer_RegisterHost);
    ADD("MasterServer", "UnregisterHost", MasterServer_UnregisterHost);
    ADD("MasterServer", "ClearHostList", MasterServer_ClearHostList);
}
