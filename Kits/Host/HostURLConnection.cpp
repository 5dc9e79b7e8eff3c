/*
 * Start queues a connection in a process-wide waiting list. HostURLPump checks the URL and header
 * fields of each waiting connection, hands the accepted ones to one shared libcurl multi handle,
 * runs one perform step, then reads completed transfers and calls finished or failed. During
 * perform, libcurl calls WriteHeader and WriteBody with the connection's Impl as user data. These
 * deliver the response once, then data and progress, and return 0 to abort on a cancel or when the
 * size cap is hit. Cancel only sets a flag. Release frees the libcurl handles and marks the
 * connection ended, and the pump then drops every inactive connection from the running list.
 */
#include "Kits/Host/HostURLConnection.h"

#include <curl/curl.h>
#include <algorithm>
#include <cstring>
#include <mutex>

// Per-transfer state owned by its connection; easy and headerList exist only from the pump that
// starts the transfer until Release.
struct HostURLConnection::Impl
{
    HostURLRequest request;
    HostURLCallbacks callbacks;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string headerBlock;
    std::string failure;  // set before the transfer ends: refused headers, size cap
    uint64_t received = 0;
    // Makes DeliverResponse run once, whether it is first reached from the body callback or at
    // completion.
    bool responseSent = false;
    bool cancelled = false;
    bool ended = false;
};

namespace
{
// Process-wide; the shared pointers in both lists keep each connection alive until the pump drops
// it, even after the caller lets go of its own pointer.
struct Transfers
{
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<HostURLConnection>> waiting;  // started since the last pump
    std::vector<std::shared_ptr<HostURLConnection>> running;
    std::string extraCAFile;
    // Defaults in seconds, used when a request's own timeout is negative.
    double connectTimeout = 30;
    double stallTimeout = 60;
};

Transfers& GetTransfers()
{
    static Transfers transfers;
    return transfers;
}

void StartKit()
{
    // Global init and the multi handle are created once, by the first Start or pump, whichever
    // comes first.
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        GetTransfers().multi = curl_multi_init();
    });
}

bool HasControlCharacters(const std::string& text)
{
    // The set is built with an explicit length of 3 so the NUL is part of it; a plain literal
    // would end at the NUL.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}
} // namespace

// Reached only through the callbacks below; the connection pointer is the transfer's private data.
struct HostURLConnectionAccess
{
    static HostURLConnection::Impl& Of(HostURLConnection& connection) { return *connection.m_Impl; }
};

namespace
{
void DeliverResponse(HostURLConnection::Impl& impl)
{
    if (impl.responseSent)
        return;
    impl.responseSent = true;
    HostURLResponse response;
    curl_easy_getinfo(impl.easy, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t length = -1;
    // On failure contentLength keeps its -1; libcurl also reports -1 when the length is not known.
    if (curl_easy_getinfo(impl.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        response.contentLength = length;
    response.headers = impl.headerBlock;
    if (impl.callbacks.response)
        impl.callbacks.response(response);
}

size_t WriteBody(char* bytes, size_t size, size_t count, void* user)
{
    HostURLConnection::Impl& impl = *static_cast<HostURLConnection::Impl*>(user);
    const size_t length = size * count;
    // Returning fewer bytes than were given makes libcurl abort the transfer; the pump then sees
    // the cancel flag or failure.
    if (impl.cancelled)
        return 0;
    DeliverResponse(impl);
    // The response callback may have called Cancel.
    if (impl.cancelled)
        return 0;
    // The cap is checked before counting: with a cap of 100, 90 received and a chunk of 20, 110 >
    // 100, so the transfer fails and those 20 bytes never reach data.
    if (impl.request.maxBodySize != 0 && impl.received + length > impl.request.maxBodySize)
    {
        impl.failure = "The response is larger than the size limit";
        return 0;
    }
    impl.received += length;
    if (impl.callbacks.data)
        impl.callbacks.data(reinterpret_cast<const uint8_t*>(bytes), length);
    if (!impl.cancelled && impl.callbacks.progress)
    {
        curl_off_t expected = -1;
        curl_easy_getinfo(impl.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        impl.callbacks.progress(impl.received, expected);
    }
    // The data or progress callback may have cancelled.
    return impl.cancelled ? 0 : length;
}

size_t WriteHeader(char* bytes, size_t size, size_t count, void* user)
{
    HostURLConnection::Impl& impl = *static_cast<HostURLConnection::Impl*>(user);
    const size_t length = size * count;
    // Each response of a redirect or challenge starts a new block; the last one is kept.
    if (length >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0)
        impl.headerBlock.clear();
    // The bare CRLF line that closes each header block is not kept, so headers holds only the
    // status and header lines.
    if (!(length == 2 && bytes[0] == '\r'))
        impl.headerBlock.append(bytes, length);
    return impl.cancelled ? 0 : length;
}

void Configure(HostURLConnection::Impl& impl, const Transfers& transfers)
{
    const HostURLRequest& request = impl.request;
    CURL* easy = impl.easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, impl.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!transfers.extraCAFile.empty())
    {
        // The extra file replaces the bundle file; the system's hashed folder stays trusted.
        curl_easy_setopt(easy, CURLOPT_CAINFO, transfers.extraCAFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    const double connect = request.connectTimeout >= 0 ? request.connectTimeout : transfers.connectTimeout;
    const double stall = request.stallTimeout >= 0 ? request.stallTimeout : transfers.stallTimeout;
    // For example, 30 seconds becomes 30000 ms.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded to whole seconds, at least 1: a stall of 60 gives 60, and 0.2 gives 0 before the max
    // lifts it to 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(stall + 0.5)));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &impl);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WriteHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &impl);
    if (!request.user.empty() || !request.password.empty())
    {
        // More than one method allowed: the first request goes without credentials, and they are
        // sent only in answer to the server's challenge; redirects to other hosts never get them.
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (request.hasBody)
    {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // libcurl keeps this pointer rather than a copy; impl.request owns the body until the
        // handle is cleaned up. An empty body still gets a non-null pointer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
    }
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers)
    {
        if (strcasecmp(name.c_str(), "Expect") == 0)
            hasExpect = true;
        // "Name;" is how an empty value is sent; "Name:" would remove the header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        impl.headerList = curl_slist_append(impl.headerList, line.c_str());
    }
    // An empty "Expect:" removes the Expect header libcurl would add to a POST, unless the request
    // supplies its own.
    if (!hasExpect)
        impl.headerList = curl_slist_append(impl.headerList, "Expect:");
    // The list must outlive the transfer; Release frees it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, impl.headerList);
}

// Removes the handle from the multi before freeing it and nulls the fields, so calling this again
// is harmless. Marking the connection ended makes IsActive false.
void Release(HostURLConnection::Impl& impl)
{
    if (impl.easy != nullptr)
    {
        curl_multi_remove_handle(GetTransfers().multi, impl.easy);
        curl_easy_cleanup(impl.easy);
        impl.easy = nullptr;
    }
    if (impl.headerList != nullptr)
    {
        curl_slist_free_all(impl.headerList);
        impl.headerList = nullptr;
    }
    impl.ended = true;
}

void Fail(HostURLConnection::Impl& impl, const std::string& error)
{
    Release(impl);
    // A cancelled connection fails silently.
    if (!impl.cancelled && impl.callbacks.failed)
        impl.callbacks.failed(error);
}
} // namespace

HostURLConnection::HostURLConnection(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}

HostURLConnection::~HostURLConnection()
{
    // Frees any handles that Release did not already free.
    Release(*m_Impl);
}

std::shared_ptr<HostURLConnection> HostURLConnection::Start(const HostURLRequest& request, HostURLCallbacks callbacks)
{
    StartKit();
    auto impl = std::make_unique<Impl>();
    impl->request = request;
    impl->callbacks = std::move(callbacks);
    auto connection = std::make_shared<HostURLConnection>(std::move(impl));
    GetTransfers().waiting.push_back(connection);
    return connection;
}

void HostURLConnection::Cancel()
{
    // Only a flag: the next body or header callback returns 0, and the pump releases the transfer
    // outside libcurl's callbacks.
    m_Impl->cancelled = true;
}

bool HostURLConnection::IsActive() const
{
    return !m_Impl->ended && !m_Impl->cancelled;
}

int HostURLPump()
{
    Transfers& transfers = GetTransfers();
    // Nothing to move: the transfer library (loaded by StartKit) is not needed yet.
    if (transfers.waiting.empty() && transfers.running.empty())
        return 0;
    StartKit();

    // Callbacks may start new transfers: take the waiting list first.
    std::vector<std::shared_ptr<HostURLConnection>> starting;
    // Swapping first means connections started from callbacks during this pump go into a fresh
    // waiting list and start at the next pump.
    starting.swap(transfers.waiting);
    for (std::shared_ptr<HostURLConnection>& connection : starting)
    {
        HostURLConnection::Impl& impl = HostURLConnectionAccess::Of(*connection);
        // Cancelled before it started: never given to libcurl, no callback runs, and it is dropped
        // with the local list.
        if (impl.cancelled)
        {
            impl.ended = true;
            continue;
        }
        // An empty header name or one containing a colon is also refused.
        bool refused = HasControlCharacters(impl.request.url);
        for (const auto& [name, value] : impl.request.headers)
            refused = refused || name.empty() || HasControlCharacters(name) || HasControlCharacters(value) ||
                      name.find(':') != std::string::npos;
        if (refused)
        {
            Fail(impl, "The request has an invalid header field or URL");
            continue;
        }
        impl.easy = curl_easy_init();
        if (impl.easy == nullptr)
        {
            Fail(impl, "Could not create the transfer");
            continue;
        }
        Configure(impl, transfers);
        // The raw pointer is read back when the transfer completes; it stays valid because running
        // holds the shared pointer.
        curl_easy_setopt(impl.easy, CURLOPT_PRIVATE, connection.get());
        curl_multi_add_handle(transfers.multi, impl.easy);
        transfers.running.push_back(connection);
    }

    int stillRunning = 0;
    // One non-blocking step; WriteHeader and WriteBody run inside it.
    curl_multi_perform(transfers.multi, &stillRunning);

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transfers.multi, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        HostURLConnection* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&connection));
        if (connection == nullptr)
            continue;
        HostURLConnection::Impl& impl = HostURLConnectionAccess::Of(*connection);
        const CURLcode result = message->data.result;
        // Completed after a cancel: resources are freed and no callback runs.
        if (impl.cancelled)
            Release(impl);
        else if (result == CURLE_OK)
        {
            // Delivered here for a transfer that had no body, so the response callback still comes
            // before finished.
            DeliverResponse(impl);
            Release(impl);
            // The response callback may have cancelled.
            if (!impl.cancelled && impl.callbacks.finished)
                impl.callbacks.finished();
        }
        else if (!impl.failure.empty())
            Fail(impl, impl.failure);
        else
            Fail(impl, impl.errorBuffer[0] != '\0' ? std::string(impl.errorBuffer) : curl_easy_strerror(result));
    }

    // Cancelled transfers stop here, outside every callback.
    for (std::shared_ptr<HostURLConnection>& connection : transfers.running)
    {
        HostURLConnection::Impl& impl = HostURLConnectionAccess::Of(*connection);
        // Cancelled transfers still inside libcurl are released here rather than inside its
        // callbacks.
        if (impl.cancelled && !impl.ended)
            Release(impl);
    }
    // Dropping the last shared pointer here can destroy a connection, whose destructor calls
    // Release again harmlessly.
    std::erase_if(transfers.running, [](const std::shared_ptr<HostURLConnection>& connection) {
        return !connection->IsActive();
    });
    // Includes connections queued by callbacks during this pump.
    return static_cast<int>(transfers.running.size() + transfers.waiting.size());
}

int HostURLActiveCount()
{
    Transfers& transfers = GetTransfers();
    return static_cast<int>(transfers.running.size() + transfers.waiting.size());
}

void HostURLSetExtraCAFile(const std::string& path)
{
    // Read only by Configure, so it applies to transfers that start after this call.
    GetTransfers().extraCAFile = path;
}

void HostURLSetDefaultTimeouts(double connectSeconds, double stallSeconds)
{
    // As with the CA file, only transfers configured later use these defaults.
    GetTransfers().connectTimeout = connectSeconds;
    GetTransfers().stallTimeout = stallSeconds;
}
