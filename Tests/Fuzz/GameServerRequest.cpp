// Game server requests built from bytes (method, target, headers, form fields) through the request
// handler over a store in memory. Every reply must be what its client can read: a rating request
// always gets a number.
#include <cstdlib>
#include <string>

#include "ContentNames.h"
#include "Tests/Support/GameServerFixture.h"
#include "Tools/GameServer/GameRequests.h"
#include "Tools/GameServer/RequestSignature.h"

namespace
{
const std::string kKey = "fuzz-key";

GameServer::GameRequestHandler& Handler()
{
    static GameServer::GameStore store(GameServer::OpenSqlDatabase("sqlite::memory:"));
    static GameServer::GameRequestHandler handler = [] {
        GameServer::SeedContent seed;
        seed.builtinNames = {"Classic"};
        seed.sharedLayouts = {{"Alpha", "first", TestSupport::SeedLayoutBytes("Alpha", "first")}};
        seed.highestImage = 1;
        seed.images = {{GameServer::ImageKind::Preview, 1, "\xFF\xD8\xFF"}};
        seed.limits = LayoutFile::LayoutLimits{8, 4};
        store.Import(seed);
        return GameServer::GameRequestHandler(store, {kKey, "https://127.0.0.1:1"});
    }();
    return handler;
}

// Splits at the first `separator`: the text before it, and `rest` after it (empty when absent).
std::string Take(std::string& rest, char separator)
{
    const size_t at = rest.find(separator);
    std::string head = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
    return head;
}
}

// Input: method byte, then target line, header lines up to an empty line, then form fields as
// "name\x01value" separated by NUL, the file field last and taking the rest. A signature given as
// "*" is replaced by the right one, so the fuzzer reaches what lies behind the signature check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const methods[] = {"GET", "POST", "PUT", "HEAD"};
    GameServer::GameRequest request;
    request.method = methods[data[0] % 4];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    request.target = Take(rest, '\n');
    for (std::string line = Take(rest, '\n'); !line.empty(); line = Take(rest, '\n'))
        request.headers.emplace_back(Take(line, ':'), line);
    request.body = rest;
    const std::string nameField(ContentNames::ServerUploadNameField), sigField(ContentNames::ServerUploadSignatureField),
        fileField(ContentNames::ServerUploadFileField);
    while (!rest.empty())
    {
        GameServer::FormField form;
        form.name = Take(rest, '\x01');
        // The file field holds bytes of any value: it takes the rest.
        if (form.name == fileField)
            std::swap(form.content, rest);
        else
            form.content = Take(rest, '\0');
        request.form.push_back(std::move(form));
    }
    for (GameServer::FormField& field : request.form)
        if (field.name == sigField && field.content == "*")
            for (const GameServer::FormField& name : request.form)
                if (name.name == nameField)
                    field.content = GameServer::Md5Hex(name.content + kKey);
    if (request.target.size() > 6 && request.target.ends_with("&sig=*"))
    {
        const size_t equals = request.target.find('=');
        const size_t amp = request.target.find('&', equals);
        request.target.replace(request.target.size() - 1, 1,
                               GameServer::Md5Hex(request.target.substr(equals + 1, amp - equals - 1) + kKey));
    }

    const GameServer::GameReply reply = Handler().Handle(request);
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::string_view rating(ContentNames::ServerRatingPath), rate(ContentNames::ServerRatePath);
    if (path == rating.substr(0, rating.find('?')) || path == rate.substr(0, rate.find('?')))
    {
        char* end = nullptr;
        std::strtod(reply.body.c_str(), &end);
        if (reply.body.empty() || *end != '\0')
            abort();  // the game's rating clients parse every reply as a number
    }
    if (reply.status >= 400 && reply.body.empty())
        abort();
    return 0;
}
