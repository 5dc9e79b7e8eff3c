using System;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Marks a script method that other peers may call by name.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RPC : Attribute { public RPC() {} }

    public enum RPCMode { Server = 0, Others = 1, All = 2, OthersBuffered = 5, AllBuffered = 6 }

    public enum NetworkPeerType { Disconnected = 0, Server = 1, Client = 2, Connecting = 3 }

    public enum NetworkStateSynchronization { Off = 0, ReliableDeltaCompressed = 1, Unreliable = 2 }

    public enum NetworkDisconnection { LostConnection = 20, Disconnected = 19 }

    public enum NetworkConnectionError
    {
        NoError = 0,
        RSAPublicKeyMismatch = 21,
        InvalidPassword = 23,
        ConnectionFailed = 15,
        TooManyConnectedPlayers = 18,
        ConnectionBanned = 22,
        AlreadyConnectedToServer = 16,
        AlreadyConnectedToAnotherServer = -1,
        CreateSocketOrThreadFailure = -2,
        IncorrectParameters = -3,
        EmptyConnectTarget = -4,
        InternalDirectConnectFailed = -5,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    public enum ConnectionTesterStatus
    {
        Error = -2,
        Undetermined = -1,
        PublicIPIsConnectable = 2,
        PublicIPPortBlocked = 3,
        PublicIPNoServerStarted = 4,
        LimitedNATPunchthroughPortRestricted = 5,
        LimitedNATPunchthroughSymmetric = 6,
        NATpunchthroughFullCone = 7,
        NATpunchthroughAddressRestrictedCone = 8,
    }

    public enum MasterServerEvent
    {
        RegistrationFailedGameName = 0,
        RegistrationFailedGameType = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    // A connected peer: its index is its player ID (0 the server, -1 nobody).
    public struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(string ip, int port) { index = -1; }
        internal NetworkPlayer(int playerIndex) { index = playerIndex; }

        public string ipAddress { get { return Network.Internal_GetPlayerIP(index); } }
        public int port { get { return Network.Internal_GetPlayerPort(index); } }
        // The peer's system identifier, by which clients reach a server through the facilitator.
        public string guid { get { return Network.Internal_GetPlayerGUID(index); } }

        public static bool operator ==(NetworkPlayer a, NetworkPlayer b) { return a.index == b.index; }
        public static bool operator !=(NetworkPlayer a, NetworkPlayer b) { return a.index != b.index; }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).index == index; }
        public override int GetHashCode() { return index.GetHashCode(); }
        public override string ToString() { return index.ToString(); }
    }

    // A network view's identity; see the native NetworkViewID for its forms.
    public struct NetworkViewID
    {
        internal int m_LevelPrefix;
        internal int m_ID;
        internal int m_Type;

        public static NetworkViewID unassigned { get { return new NetworkViewID(); } }
        public bool isMine { get { return Network.Internal_IsViewIDMine(this); } }
        public NetworkPlayer owner { get { return new NetworkPlayer(Network.Internal_GetViewIDOwner(this)); } }

        public static bool operator ==(NetworkViewID a, NetworkViewID b)
        {
            return a.m_LevelPrefix == b.m_LevelPrefix && a.m_ID == b.m_ID && a.m_Type == b.m_Type;
        }
        public static bool operator !=(NetworkViewID a, NetworkViewID b) { return !(a == b); }
        public override bool Equals(object other) { return other is NetworkViewID && (NetworkViewID)other == this; }
        public override int GetHashCode() { return m_ID ^ (m_LevelPrefix << 16) ^ m_Type; }
        public override string ToString()
        {
            return m_Type != 0 ? string.Format("SceneID: {0} Level Prefix: {1}", (uint)m_ID, (uint)m_LevelPrefix)
                               : string.Format("AllocatedID: {0}", m_ID);
        }
    }

    // What a remote call or a serialisation knows of where it came from.
    public struct NetworkMessageInfo
    {
        internal double m_TimeStamp;
        internal NetworkPlayer m_Sender;
        internal NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkView networkView { get { return NetworkView.Find(m_ViewID); } }
    }

    // The state stream handed to OnSerializeNetworkView: the same call writes while sending and
    // reads while receiving.
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        public extern bool isReading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public bool isWriting { get { return !isReading; } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializeb(ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializef(ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Serializev(ref Vector3 value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Serializeq(ref Quaternion value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_Serializen(ref NetworkViewID value);

        public void Serialize(ref bool value) { Serializeb(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serializef(ref value, 0.00001f); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(ref value, 0.00001f); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(ref value, 0.00001f); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(ref value, maxDelta); }
        public void Serialize(ref NetworkViewID value) { INTERNAL_CALL_Serializen(ref value); }
        public void Serialize(ref NetworkPlayer value) { Serializei(ref value.index); }
    }

    public sealed class NetworkView : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_RPC(string name, int mode, int target, object[] args);

        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(name, (int)mode, -1, args); }
        public void RPC(string name, NetworkPlayer target, params object[] args) { Internal_RPC(name, 3, target.index, args); }

        public extern Component observed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern NetworkStateSynchronization stateSynchronization
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetViewID(out NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetViewID(NetworkViewID id);
        public NetworkViewID viewID
        {
            get { NetworkViewID id; Internal_GetViewID(out id); return id; }
            set { Internal_SetViewID(value); }
        }
        public extern int group
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public bool isMine { get { return viewID.isMine; } }
        public NetworkPlayer owner { get { return viewID.owner; } }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetScope(NetworkPlayer player, bool relevancy);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkView INTERNAL_CALL_Find(ref NetworkViewID id);
        public static NetworkView Find(NetworkViewID id) { return INTERNAL_CALL_Find(ref id); }
    }

    public sealed class Network
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkConnectionError InitializeServer(int connections, int listenPort);
        // A server with useNat keeps a connection to the facilitator, so clients can reach it by its guid.
        public static NetworkConnectionError InitializeServer(int connections, int listenPort, bool useNat)
        {
            Network.useNat = useNat;
            return InitializeServer(connections, listenPort);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkConnectionError Internal_Connect(string ip, int port, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkConnectionError Internal_ConnectToGuid(string guid, string password);
        public static NetworkConnectionError Connect(string ip, int port) { return Internal_Connect(ip, port, ""); }
        public static NetworkConnectionError Connect(string ip, int port, string password) { return Internal_Connect(ip, port, password); }
        // Through the facilitator, to the server whose NetworkPlayer.guid (or HostData.guid) this is.
        public static NetworkConnectionError Connect(string GUID) { return Internal_ConnectToGuid(GUID, ""); }
        public static NetworkConnectionError Connect(string GUID, string password) { return Internal_ConnectToGuid(GUID, password); }
        public static NetworkConnectionError Connect(HostData hostData) { return Connect(hostData, ""); }
        public static NetworkConnectionError Connect(HostData hostData, string password)
        {
            if (hostData == null)
                return NetworkConnectionError.EmptyConnectTarget;
            if (hostData.useNat)
                return Internal_ConnectToGuid(hostData.guid, password);
            if (hostData.ip == null || hostData.ip.Length == 0)
                return NetworkConnectionError.EmptyConnectTarget;
            return Internal_Connect(hostData.ip[0], hostData.port, password);
        }
        public static extern bool useNat
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string natFacilitatorIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int natFacilitatorPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Disconnect(int timeout);
        public static void Disconnect() { Disconnect(200); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation, int group);
        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);
        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }
        public static void Destroy(GameObject gameObject)
        {
            if (gameObject == null)
                return;
            NetworkView view = gameObject.networkView;
            if (view == null)
                Debug.LogError("Couldn't destroy game object because no network view is attached to it.");
            else
                Destroy(view.viewID);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RemoveRPCs(int player, ref NetworkViewID viewID, uint groupMask);
        public static void RemoveRPCs(NetworkPlayer player) { NetworkViewID none = NetworkViewID.unassigned; INTERNAL_CALL_RemoveRPCs(player.index, ref none, 0xFFFFFFFF); }
        public static void RemoveRPCs(NetworkPlayer player, int group) { NetworkViewID none = NetworkViewID.unassigned; INTERNAL_CALL_RemoveRPCs(player.index, ref none, 1u << group); }
        public static void RemoveRPCs(NetworkViewID viewID) { INTERNAL_CALL_RemoveRPCs(-1, ref viewID, 0xFFFFFFFF); }
        public static void RemoveRPCsInGroup(int group) { NetworkViewID none = NetworkViewID.unassigned; INTERNAL_CALL_RemoveRPCs(-1, ref none, 1u << group); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int[] Internal_GetPlayers();
        public static NetworkPlayer[] connections
        {
            get
            {
                int[] ids = Internal_GetPlayers();
                NetworkPlayer[] players = new NetworkPlayer[ids.Length];
                for (int i = 0; i < ids.Length; i++)
                    players[i] = new NetworkPlayer(ids[i]);
                return players;
            }
        }
        public static NetworkPlayer player { get { return new NetworkPlayer(Internal_GetPlayerID()); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPlayerID();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_GetPlayerIP(int player);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetPlayerPort(int player);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_GetPlayerGUID(int player);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_IsViewIDMine(NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetViewIDOwner(NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_AllocateViewID(out NetworkViewID id);
        public static NetworkViewID AllocateViewID() { NetworkViewID id; Internal_AllocateViewID(out id); return id; }

        public static extern NetworkPeerType peerType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static bool isServer { get { return peerType == NetworkPeerType.Server; } }
        public static bool isClient { get { return peerType == NetworkPeerType.Client; } }
        public static extern float sendRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string incomingPassword
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int logLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int maxConnections { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int minimumAllocatableViewIDs { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern double time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLevelPrefix(int prefix);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetSendingGlobal(int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetSendingSpecific(int player, int group, bool enabled);
        public static void SetSendingEnabled(int group, bool enabled) { Internal_SetSendingGlobal(group, enabled); }
        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled) { Internal_SetSendingSpecific(player.index, group, enabled); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_TestConnection(bool natTest, bool forceTest);
        public static ConnectionTesterStatus TestConnection() { return (ConnectionTesterStatus)Internal_TestConnection(false, false); }
        public static ConnectionTesterStatus TestConnection(bool forceTest) { return (ConnectionTesterStatus)Internal_TestConnection(false, forceTest); }
        public static ConnectionTesterStatus TestConnectionNAT() { return (ConnectionTesterStatus)Internal_TestConnection(true, false); }
        public static ConnectionTesterStatus TestConnectionNAT(bool forceTest) { return (ConnectionTesterStatus)Internal_TestConnection(true, forceTest); }

        public static extern string connectionTesterIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int connectionTesterPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // One ICMP echo, measured on the network manager's worker thread.
    public sealed class Ping
    {
        IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Create(string address);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Release();
        public Ping(string address) { Internal_Create(address); }
        ~Ping() { Internal_Release(); }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string ip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
