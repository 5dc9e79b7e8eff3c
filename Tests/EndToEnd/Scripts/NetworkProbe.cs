using System;
using QuarnEngine;

// The networking end-to-end test's script. QUARN_NET_ROLE picks the part: "server" starts a server
// on any port and prints it; "client" and "late" connect to QUARN_NET_PORT. The server calls every
// argument kind on the client, buffers one call and moves the synchronised ball; the client answers
// with every kind and reports that the ball followed; the late client reports the buffered call; the
// server shuts down once the late client has had the buffered call and seen the ball and the puck
// follow, and the clients report how they were disconnected. The server also
// instantiates the puck prefab over the network and moves it; both clients report that their copy
// followed. "natserver" and "natclient" meet through the facilitator at QUARN_NET_FACILITATOR: the
// client knows only the server's guid (QUARN_NET_GUID) and quits once the server's call arrived.
public class NetworkProbe : MonoBehaviour
{
    public GameObject puckPrefab;
    string role;
    GameObject ball;
    GameObject puck;
    float ballX;
    bool reportedFollow;
    bool reportedPuck;
    bool hadBuffered;
    bool saidReady;
    bool quitNow;

    void Start()
    {
        role = Environment.GetEnvironmentVariable("QUARN_NET_ROLE");
        Network.logLevel = 0;
        if (role == "natserver" || role == "natclient")
        {
            Network.natFacilitatorIP = "127.0.0.1";
            Network.natFacilitatorPort = int.Parse(Environment.GetEnvironmentVariable("QUARN_NET_FACILITATOR"));
        }
        if (role == "server" || role == "natserver")
        {
            NetworkConnectionError error = Network.InitializeServer(4, 0, role == "natserver");
            Debug.Log("NetProbe server started " + error + " port " + Network.player.port + " guid " + Network.player.guid);
        }
        else if (role == "natclient")
            Debug.Log("NetProbe connecting " + Network.Connect(Environment.GetEnvironmentVariable("QUARN_NET_GUID")));
        else
        {
            int port = int.Parse(Environment.GetEnvironmentVariable("QUARN_NET_PORT"));
            Debug.Log("NetProbe connecting " + Network.Connect("127.0.0.1", port));
        }
    }

    void OnServerInitialized(NetworkPlayer player) { Debug.Log("NetProbe OnServerInitialized " + player); }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("NetProbe OnPlayerConnected " + player);
        if (player.ToString() != "1")
            return;
        NetworkView view = gameObject.networkView;
        view.RPC("AllKinds", RPCMode.Others, true, 7, 2.5f, "from server", new byte[] { 1, 2, 3 }, new Vector3(1, 2, 3),
                 new Quaternion(0, 0, 0, 1), view.viewID, player);
        view.RPC("Buffered", RPCMode.AllBuffered, 42);
        ball = GameObject.Find("Ball");
        puck = Network.Instantiate(puckPrefab, new Vector3(0, 2, 0), Quaternion.identity, 0) as GameObject;
        Debug.Log("NetProbe server instantiated " + (puck != null ? puck.name : "nothing"));
    }

    void OnConnectedToServer() { Debug.Log("NetProbe OnConnectedToServer"); }
    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("NetProbe OnPlayerDisconnected " + player);
        if (role == "natserver")
            Application.Quit();
    }

    void OnDisconnectedFromServer(NetworkDisconnection how)
    {
        Debug.Log("NetProbe OnDisconnectedFromServer " + (int)how);
        if (role != "server")
            Application.Quit();
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("NetProbe OnFailedToConnect " + (int)error);
        Application.Quit();
    }

    [RPC]
    void AllKinds(bool b, int i, float f, string s, byte[] bytes, Vector3 v, Quaternion q, NetworkViewID id, NetworkPlayer p,
                  NetworkMessageInfo info)
    {
        Debug.Log("NetProbe " + role + " AllKinds " + b + " " + i + " " + f + " " + s + " " + bytes.Length + ":" + bytes[2] + " " +
                  v.x + "," + v.y + "," + v.z + " " + q.w + " " + id + " " + p + " from " + info.sender);
        if (role == "natclient")
            Application.Quit();
        if (role == "client")
            gameObject.networkView.RPC("AllKinds", RPCMode.Server, false, -3, -0.5f, "from client", new byte[] { 9, 8, 7 },
                                       new Vector3(-1, -2, -3), new Quaternion(1, 0, 0, 0), id, Network.player);
    }

    [RPC]
    void Buffered(int value, NetworkMessageInfo info)
    {
        Debug.Log("NetProbe " + role + " Buffered " + value);
        hadBuffered = true;
    }

    [RPC]
    void LateReady()
    {
        Debug.Log("NetProbe late client ready");
        quitNow = true;
    }

    void Update()
    {
        if (role == "server")
        {
            if (ball != null)
            {
                ballX += 0.05f;
                ball.transform.position = new Vector3(ballX, 1, 0);
            }
            if (puck != null)
                puck.transform.position = new Vector3(ballX, 2, 0);
            if (quitNow)
            {
                quitNow = false;
                Debug.Log("NetProbe server quits");
                Application.Quit();
            }
            return;
        }
        GameObject clone = GameObject.Find("Ball");
        if (clone != null && !reportedFollow && clone.transform.position.x > 1f)
        {
            reportedFollow = true;
            Debug.Log("NetProbe " + role + " ball followed to x>1 at y " + clone.transform.position.y);
        }
        GameObject copy = GameObject.Find("Puck(Clone)");
        if (copy != null && !reportedPuck && copy.transform.position.x > 1f)
        {
            reportedPuck = true;
            Debug.Log("NetProbe " + role + " puck followed to x>1 at y " + copy.transform.position.y);
        }
        // The session ends on what the late client has seen, not after a time a loaded machine may
        // not have made it in.
        if (role == "late" && hadBuffered && reportedFollow && reportedPuck && !saidReady)
        {
            saidReady = true;
            gameObject.networkView.RPC("LateReady", RPCMode.Server);
        }
    }
}
