#pragma once
// Named messages that reach components. Each message is one static record; start-up numbers them by
// the byte order of their names (RegisterBuiltinMessages), and the number indexes every table after that.
#include <cstdint>
#include <vector>

class Object;

// The value sent with a message. The kind is the class ID of an object argument (the value is then
// the object pointer) or a pseudo class ID for a plain value (kPayloadInt ...). The value is
// pointer-wide because it carries object and record pointers.
struct MessagePayload
{
    int32_t kind = 0;
    intptr_t value = 0;

    static MessagePayload None() { return MessagePayload(); }
    static MessagePayload FromObject(int32_t classID, Object* object) { MessagePayload p; p.kind = classID; p.value = reinterpret_cast<intptr_t>(object); return p; }
    static MessagePayload FromPointer(int32_t kind, void* pointer) { MessagePayload p; p.kind = kind; p.value = reinterpret_cast<intptr_t>(pointer); return p; }
    static MessagePayload FromInt(int32_t v);
    static MessagePayload FromBool(bool v);
    static MessagePayload FromFloat(float v);

    int32_t GetInt() const { return (int32_t)value; }
    bool GetBool() const { return value != 0; }
    float GetFloat() const;
    Object* GetObject() const { return reinterpret_cast<Object*>(value); }
    template<class T> T* GetPointer() const { return reinterpret_cast<T*>(value); }
};

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        kSendToScripts = 1,             // script components get it through their class-wide handler
        kUseNotificationManager = 2,    // a notification: numbered and delivered by the notification manager
        kDontSendToDisabled = 4,        // not delivered to a disabled script component
    };

    const char* messageName;
    const char* scriptParamName;
    int messageID;
    int parameterClassId;
    int options;

    // Appends the identifier to the program-wide list (construct only static identifiers).
    MessageIdentifier(const char* name, int options = kNoOptions, int parameterKind = 0, const char* scriptParameterType = nullptr);
    // A copy that is not listed (the message handler keeps copies by message ID).
    MessageIdentifier(const MessageIdentifier& other) = default;
    MessageIdentifier& operator=(const MessageIdentifier& other) = default;

    // Every identifier constructed so far, in construction order.
    static std::vector<MessageIdentifier*>& GetRegisteredMessages();

private:
    struct UnlistedTag {};
    MessageIdentifier(UnlistedTag) : messageName(""), scriptParamName(nullptr), messageID(-1), parameterClassId(0), options(0) {}
    friend class MessageHandler;
};

// The built-in messages.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnDidModifyMeshValidity;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnDestroyedComponent;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kShiftLightmapIndex;
extern MessageIdentifier kOnServerInitialized;
extern MessageIdentifier kOnPlayerConnected;
extern MessageIdentifier kOnConnectedToServer;
extern MessageIdentifier kOnPlayerDisconnected;
extern MessageIdentifier kOnDisconnectedFromServer;
extern MessageIdentifier kOnFailedToConnect;
extern MessageIdentifier kOnFailedToConnectToMasterServer;
extern MessageIdentifier kOnDisconnectedFromMasterServer;
extern MessageIdentifier kOnMasterServerEvent;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;

// Numbers every listed identifier without the notification option (engine start).
void RegisterBuiltinMessages();
// Shut-down: forgets the program-wide list (the identifiers themselves are static).
void CleanupMessageIdentifiers();
