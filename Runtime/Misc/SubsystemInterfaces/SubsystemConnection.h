#pragma once
// How the engine core reaches the subsystems it does not own.
//
// Each subsystem the core calls (rendering, audio, GUI, animation, input, the script runtime, the
// player's platform side, the level steps) is one typed interface in this folder and one named
// connection holding the implementation in use. The player's start-up installs every connection
// through one registration function per subsystem, all listed in RegisterPlayerSubsystems
// (Classes/RegistrationLists.cpp), then refuses to start while any connection is missing, naming it.
// A subsystem that is not built yet is installed as its explicit do-nothing object (for example
// NoRenderingPipeline), so the list says what the player runs without.
//
// Plugging in a new subsystem (physics, audio, rendering, GUI, animation, networking):
//   1. Implement the interface (AudioInterface.h etc.; add methods with an empty default body when
//      the core needs a new call, so older implementations keep compiling).
//   2. Write RegisterXxx() in the subsystem's own folder: register its classes, then install the
//      implementation with SetXxx(&implementation, "its name").
//   3. Put that call in RegisterPlayerSubsystems in place of the do-nothing registration.
//   4. An interface that is new altogether gets its connection listed in AllSubsystemConnections
//      (SubsystemConnection.cpp), so start-up checks it and the connection list shows it.
// Physics and networking answer through their game managers in the manager table (PhysicsInterface.h,
// NetworkingInterface.h), which come from the data; the physics module still has a connection,
// installed by its registration, so a player built without it does not start.
//
// Outside the player (unit tests, tools) a connection nothing installed answers with the interface's
// do-nothing object; tests that need a stand-in install it with SetXxx like the player does.
#include <string>
#include <utility>
#include <vector>

class SubsystemConnectionBase
{
public:
    explicit SubsystemConnectionBase(const char* connectionName) : m_ConnectionName(connectionName) {}
    SubsystemConnectionBase(const SubsystemConnectionBase&) = delete;
    SubsystemConnectionBase& operator=(const SubsystemConnectionBase&) = delete;

    const char* GetConnectionName() const { return m_ConnectionName; }
    // The name the installer gave; empty while nothing is installed.
    const std::string& GetImplementationName() const { return m_ImplementationName; }
    bool IsInstalled() const { return !m_ImplementationName.empty(); }

protected:
    const char* m_ConnectionName;
    std::string m_ImplementationName;
};

template <class Interface>
class SubsystemConnection : public SubsystemConnectionBase
{
public:
    SubsystemConnection(const char* connectionName, Interface& doNothing)
        : SubsystemConnectionBase(connectionName), m_DoNothing(doNothing)
    {
    }

    Interface& Get() const { return m_Installed ? *m_Installed : m_DoNothing; }
    Interface& GetDoNothing() const { return m_DoNothing; }

    // null uninstalls (the start-up check then reports the connection missing). The caller keeps
    // ownership of the implementation.
    void Install(Interface* implementation, const char* implementationName)
    {
        m_Installed = implementation;
        m_ImplementationName = implementation ? (implementationName && *implementationName ? implementationName : "unnamed") : "";
    }

private:
    Interface& m_DoNothing;
    Interface* m_Installed = nullptr;
};

// Every connection the core has, in start-up order.
const std::vector<SubsystemConnectionBase*>& AllSubsystemConnections();
// The names of connections with nothing installed; empty when the player may start.
std::vector<std::string> FindMissingSubsystemConnections();
// "connection: implementation" for every connection, as the player's --list-connections prints it.
std::vector<std::pair<std::string, std::string>> DescribeSubsystemConnections();
