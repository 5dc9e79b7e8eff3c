// netserver: the master server, connection tester, relay proxy and NAT facilitator for the game's networking.
//   netserver [--master-port N] [--tester-port N] [--proxy-port N] [--facilitator-port N] [--nat-type N]
//             [--max-connections N] [--message TEXT]
// Port 0 picks a free port; the ports in use are printed on start.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Tools/NetworkServer/NetworkServices.h"

namespace
{
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}

int main(int argc, char** argv)
{
    NetworkServicesOptions options;
    std::string error;
    if (!ParseNetworkServicesArguments(argc, argv, options, error))
    {
        std::fprintf(stderr, "netserver: %s\nusage: netserver [--master-port N] [--tester-port N] [--proxy-port N] "
                             "[--facilitator-port N] [--nat-type 1-4] [--max-connections N] [--message TEXT]\n",
                     error.c_str());
        return 2;
    }
    NetworkServices services(options);
    if (!services.Start())
    {
        std::fprintf(stderr, "netserver: cannot bind the ports\n");
        return 1;
    }
    std::printf("netserver: master server on port %u, connection tester on port %u, relay proxy on port %u, facilitator on port %u\n",
                services.GetMasterPort(), services.GetTesterPort(), services.GetProxyPort(), services.GetFacilitatorPort());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!gStop)
    {
        services.Pump();
        NetworkKit::SleepMs(2);
    }
    services.Shutdown();
    return 0;
}
