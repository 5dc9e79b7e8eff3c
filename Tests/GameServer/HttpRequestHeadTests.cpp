// The transport's own parsing: request heads as they arrive (limits stop a head before it is
// whole), the parsed head's framing fields, and the multipart form of uploads.
#include <gtest/gtest.h>

#include "Tests/Support/CaseNames.h"
#include "Tools/GameServer/HttpRequestHead.h"
#include "Tools/GameServer/MultipartForm.h"

namespace
{
using GameServer::HttpHeadScanner;
using State = HttpHeadScanner::State;

// Each case is fed three ways, to show the scanner reaches the same verdict whether the head
// arrives whole or in pieces. The limits are set so each case trips exactly one of them. For
// example, three 28-byte header lines stay under the 32-byte line limit, but with the 16-byte
// request line the head comes to 106 bytes, past the 100 allowed, so it is TooLarge.
TEST(HttpHeadScanner, StopsAHeadAtTheFirstLimitItBreaksEvenWhenItComesInPieces)
{
    GameServer::HttpHeadLimits limits;
    limits.maxHeaderCount = 3;
    limits.maxLineBytes = 32;
    limits.maxHeadBytes = 100;
    struct Case
    {
        std::string head;
        State state;
    } cases[] = {
        {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", State::Complete},
        {"\r\nGET / HTTP/1.1\n\n", State::Complete},  // a stray line end before it, bare line ends
        {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", State::TooManyHeaders},
        {"GET / HTTP/1.1\r\nA: " + std::string(40, 'x') + "\r\n\r\n", State::LineTooLong},
        {"GET /" + std::string(40, 'x'), State::LineTooLong},  // no line end needed to see it
        {"GET / HTTP/1.1\r\nA: " + std::string(25, 'x') + "\r\nB: " + std::string(25, 'x') + "\r\nC: " +
             std::string(25, 'x') + "\r\n",
         State::TooLarge},
        {"GET / HTTP/1.1\r\nA: 1\r\n", State::NeedMore},
    };
    for (const Case& c : cases)
    {
        // The three piece sizes are the whole head at once, one byte at a time, and seven bytes at
        // a time.
        for (size_t piece : {c.head.size(), (size_t)1, (size_t)7})
        {
            HttpHeadScanner scanner(limits);
            // The buffer keeps growing and is passed to Scan whole after every piece, as a
            // connection's receive buffer would be.
            std::string buffer;
            State state = State::NeedMore;
            // Feeding stops as soon as the state leaves NeedMore. The head that is never finished
            // runs out of bytes and still reads NeedMore.
            for (size_t at = 0; at < c.head.size() && state == State::NeedMore; at += piece)
            {
                buffer += c.head.substr(at, piece);
                state = scanner.Scan(buffer);
            }
            EXPECT_EQ((int)state, (int)c.state) << c.head.substr(0, 60) << " in pieces of " << piece;
            if (state == State::Complete)
            {
                // Nothing follows the head in these cases, so the counted head bytes must cover
                // every byte up to and including the blank line.
                EXPECT_EQ(scanner.HeadBytes(), c.head.size());
            }
        }
    }
}

struct HeadCase
{
    std::string name;
    std::string head;
    // Any other value is the HTTP status the parser must return for the rejected head.
    int status;  // 0: accepted
    uint64_t contentLength = 0;
    bool wantsClose = false;
};

class ParseRequestHead : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(ParseRequestHead, AcceptsOnlyUnambiguousFraming)
{
    const HeadCase& c = GetParam();
    GameServer::HttpRequestHead head;
    EXPECT_EQ(GameServer::ParseRequestHead(c.head, head), c.status);
    // The framing fields are only checked for heads the parser accepted.
    if (c.status == 0)
    {
        EXPECT_EQ(head.contentLength, c.contentLength);
        EXPECT_EQ(head.wantsClose, c.wantsClose);
    }
}

// Repeating the same Content-Length is allowed, but differing, signed or listed lengths are
// rejected. HTTP/1.0 closes unless it asks for Keep-Alive. A Connection list closes if any of its
// tokens is close.
INSTANTIATE_TEST_SUITE_P(
    Heads, ParseRequestHead,
    ::testing::Values(
        HeadCase{"plain GET", "GET /content/count HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        HeadCase{"a length", "POST /layouts HTTP/1.1\r\ncontent-length: 12\r\n\r\n", 0, 12},
        HeadCase{"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", 0, 5},
        HeadCase{"two lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        HeadCase{"a negative length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        HeadCase{"a signed length", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
        HeadCase{"a length list", "POST / HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", 400},
        HeadCase{"a length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
        HeadCase{"a folded header", "GET / HTTP/1.1\r\nA: 1\r\n  more\r\n\r\n", 400},
        HeadCase{"a header without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
        HeadCase{"a space in the target", "GET /a b HTTP/1.1\r\n\r\n", 400},
        HeadCase{"HTTP 2", "GET / HTTP/2.0\r\n\r\n", 505},
        HeadCase{"no version", "GET /\r\n\r\n", 400},
        HeadCase{"HTTP 1 0 closes", "GET / HTTP/1.0\r\n\r\n", 0, 0, true},
        HeadCase{"HTTP 1 0 kept alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0, 0, false},
        HeadCase{"Connection close", "GET / HTTP/1.1\r\nConnection: TE, close\r\n\r\n", 0, 0, true},
        HeadCase{"an unknown expectation", "GET / HTTP/1.1\r\nExpect: something\r\n\r\n", 417}),
    TestSupport::NameWithUnderscores());

TEST(MultipartForm, SplitsTheGamesFormAndRefusesAnIncompleteOne)
{
    // The media type is matched without regard to case, the boundary parameter may come after
    // others, and a quoted boundary keeps its semicolon. A type that is not multipart gives an
    // empty boundary.
    EXPECT_EQ(GameServer::FormBoundary("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(GameServer::FormBoundary("Multipart/Form-Data; charset=utf-8; boundary=\"a;b\""), "a;b");
    EXPECT_EQ(GameServer::FormBoundary("text/plain; boundary=abc"), "");

    const std::string form = "--XX\r\nContent-Disposition: form-data; name=\"sig\"\r\n\r\nabc\r\n"
                             "--XX\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.dat\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\nbytes\r\n--XX with\r\nline ends\r\n"
                             "--XX--\r\n";
    std::vector<GameServer::FormField> fields;
    ASSERT_TRUE(GameServer::ParseMultipartForm(form, "XX", fields));
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "sig");
    EXPECT_EQ(fields[0].content, "abc");
    EXPECT_EQ(fields[1].fileName, "f.dat");
    // The boundary text inside the file's content is not at the start of a line, so the part does
    // not end there.
    EXPECT_EQ(fields[1].content, "bytes\r\n--XX with\r\nline ends") << "a boundary must start a line and be followed by one";

    // The broken forms are the form without its closing "--XX--\r\n" (its last 8 bytes), a part
    // with no Content-Disposition, and bytes with no boundary at all.
    for (const std::string& broken : {form.substr(0, form.size() - 8), std::string("--XX\r\nNo-Disposition: x\r\n\r\na\r\n--XX--"),
                                      std::string("no boundary at all")})
    {
        EXPECT_FALSE(GameServer::ParseMultipartForm(broken, "XX", fields)) << broken;
        // The vector still holds the two fields from the successful parse, so a failed parse must
        // empty it.
        EXPECT_TRUE(fields.empty());
    }
}
}
