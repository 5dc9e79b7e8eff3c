/*
 * Checks the SHA-256 hasher against known digests, and checks that feeding the input in many
 * pieces gives the same digest as a single Update.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/Sha256.h"

namespace
{
TEST(Sha256, KnownDigestsIncludingBlockBoundaries)
{
    struct Case
    {
        std::string input;
        const char* digest;
    };
    // The inputs are empty, short, the 56-byte one, and a million bytes that span many blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256::HexDigest(c.input.data(), c.input.size()), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256, PiecewiseUpdatesMatchOneUpdate)
{
    std::string input;
    for (int i = 0; i < 300; ++i)
        input += char(i * 7);
    Sha256 pieces;
    // Piece sizes follow step * 2 % 67 + 1, giving 1, 3, 7, 15, 31, 63, 60 and so on, so pieces
    // start and end at uneven points around 64-byte block edges; std::min trims the last piece.
    for (size_t at = 0, step = 1; at < input.size(); at += step, step = step * 2 % 67 + 1)
        pieces.Update(input.data() + at, std::min(step, input.size() - at));
    const auto digest = pieces.Finish();
    Sha256 whole;
    whole.Update(input.data(), input.size());
    EXPECT_EQ(digest, whole.Finish());
}
}  // namespace
