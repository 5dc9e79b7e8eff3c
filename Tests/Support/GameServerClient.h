#pragma once
// A client of the game server for tests: requests through the host kit's URL connection, as the
// game sends them, pumped to their end on the calling thread.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Host/HostURLConnection.h"

namespace TestSupport
{
struct Reply
{
    bool finished = false;
    long status = 0;
    std::string body;
    std::string error;
};

struct FormPart
{
    std::string name;
    std::string value;
    bool file = false;
};

inline HostURLCallbacks Record(Reply& reply)
{
    HostURLCallbacks callbacks;
    callbacks.response = [&reply](const HostURLResponse& response) { reply.status = response.status; };
    callbacks.data = [&reply](const uint8_t* bytes, size_t n) { reply.body.append((const char*)bytes, n); };
    callbacks.finished = [&reply] { reply.finished = true; };
    callbacks.failed = [&reply](const std::string& error) { reply.error = error.empty() ? "failed" : error; };
    return callbacks;
}

inline void PumpUntilIdle()
{
    const auto start = std::chrono::steady_clock::now();
    while (HostURLPump() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

inline HostURLRequest GetRequest(const std::string& url)
{
    HostURLRequest request;
    request.url = url;
    return request;
}

// A multipart form as the game's form builder sends one: text fields, then the file's bytes.
inline HostURLRequest FormRequest(const std::string& url, const std::vector<FormPart>& parts)
{
    const std::string boundary = "----gameserver-test-boundary";
    std::string body;
    for (const FormPart& part : parts)
    {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.file)
            body += "; filename=\"file.dat\"\r\nContent-Type: application/octet-stream";
        body += "\r\n\r\n" + part.value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    HostURLRequest request = GetRequest(url);
    request.hasBody = true;
    request.body.assign(body.begin(), body.end());
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    return request;
}

inline Reply Fetch(const HostURLRequest& request)
{
    Reply reply;
    std::shared_ptr<HostURLConnection> connection = HostURLConnection::Start(request, Record(reply));
    PumpUntilIdle();
    return reply;
}
} // namespace TestSupport
