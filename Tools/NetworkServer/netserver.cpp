// netserver: the master server, connection tester, relay proxy and NAT facilitator for the game's networking.
//   netserver [--master-port N] [--tester-port N] [--proxy-port N] [--facilitator-port N] [--nat-type N] [--message TEXT]
// Port 0 picks a free port; the ports in use are printed on start.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Tools/NetworkServer/NetworkServices.h"

namespace
{
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}

int main(int argc, char** argv)
{
    NetworkServicesOptions options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--master-port"))
            options.masterPort = uint16_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--tester-port"))
            options.testerPort = uint16_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--proxy-port"))
            options.proxyPort = uint16_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--facilitator-port"))
            options.facilitatorPort = uint16_t(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--nat-type"))
            options.natType = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--message"))
            options.message = argv[i + 1];
        else
        {
            std::fprintf(stderr, "usage: netserver [--master-port N] [--tester-port N] [--proxy-port N] [--facilitator-port N] [--nat-type N] [--message TEXT]\n");
            return 2;
        }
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
