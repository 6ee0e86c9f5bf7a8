/*
 * Checks ConfigCrypt against libsodium called directly, so that data made by one side must open on
 * the other. The fixture's push and pull build and open secretstreams in memory, while the code
 * under test works on files in /tmp. A stream is a 24-byte header, then chunks of up to 4096 plain
 * bytes that each grow by 17, the last one tagged final. Further tests cover damaged streams,
 * failing files, peak memory, boxes, hashes and base64.
 */
#include <sodium.h>
#include <sys/resource.h>

#include <filesystem>

#include <qorvconf-backup/crypt.h>

#include "support/appliance.h"

namespace {

// The pointer is into the string's own buffer, so the string must already have its full size
// before libsodium writes through it, and must not be resized while the pointer is in use.
unsigned char* bytesOf(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

struct Crypt : OnFactoryAppliance {
    // Equality covers the tag as well as the text, so comparing two vectors also proves that the
    // text was split at the same places.
    struct Chunk {
        std::string plain;
        unsigned char tag;
        bool operator==(const Chunk&) const = default;
    };
    // These are libsodium's values for an ordinary message and for the end of a stream.
    static constexpr unsigned char kMessage = 0;
    static constexpr unsigned char kFinal = 3;

    // These two go to libsodium itself.
    std::string push(std::vector<Chunk> chunks) {
        // The state moves on with each chunk, so chunks open only in the order in which they were
        // pushed.
        crypto_secretstream_xchacha20poly1305_state state;
        std::string stream(24, '\0');
        crypto_secretstream_xchacha20poly1305_init_push(&state, bytesOf(stream), bytesOf(key));
        for (auto& [plain, tag] : chunks) {
            // The 17 extra bytes are the encrypted tag byte and a 16-byte authenticator, so even
            // an empty chunk takes up 17 bytes.
            std::string cipher(plain.size() + 17, '\0');
            crypto_secretstream_xchacha20poly1305_push(&state, bytesOf(cipher), nullptr, bytesOf(plain), plain.size(),
                                                       nullptr, 0, tag);
            stream += cipher;
        }
        return stream;
    }

    std::vector<Chunk> pull(std::string stream) {
        crypto_secretstream_xchacha20poly1305_state state;
        crypto_secretstream_xchacha20poly1305_init_pull(&state, bytesOf(stream), bytesOf(key));
        std::vector<Chunk> chunks;
        // Full chunks take 4096 + 17 = 4113 bytes. A stream of one full chunk and an empty final
        // one is 24 + 4113 + 17 = 4154 bytes long, with chunks at 24 and 4137; substr shortens the
        // last.
        for (size_t at = 24; at < stream.size(); at += 4113) {
            std::string cipher = stream.substr(at, 4113);
            Chunk& chunk = chunks.emplace_back(Chunk{std::string(cipher.size() - 17, '\0'), 0});
            EXPECT_EQ(crypto_secretstream_xchacha20poly1305_pull(&state, bytesOf(chunk.plain), nullptr, &chunk.tag,
                                                                 bytesOf(cipher), cipher.size(), nullptr, 0),
                      0);
        }
        return chunks;
    }

    bool decrypt(const std::string& stream) {
        writeFile("/tmp/cipher", stream);
        return ConfigCrypt::FileStreamDecrypt("/tmp/out", "/tmp/cipher", key);
    }

    // Secretstream and secretbox both take 32-byte keys. It is not const because bytesOf needs a
    // mutable string and one test flips a bit in it.
    std::string key = std::string(32, 'k');
    const std::string full = std::string(4096, 'f');
};

TEST_F(Crypt, StreamsAreThoseOfLibsodium) {
    // The final chunk is shorter than 4096 bytes in every case: an empty file still gets one, 4095
    // bytes fit into it, and exactly 4096 bytes need an empty one after the full chunk.
    const std::vector<Chunk> cases[] = {
        {{"", kFinal}},
        {{full.substr(1), kFinal}},
        {{full, kMessage}, {"", kFinal}},
        {{full, kMessage}, {full, kMessage}, {std::string(1, '\0'), kFinal}},
    };
    for (const auto& chunks : cases) {
        std::string plain;
        for (const Chunk& chunk : chunks) {
            plain += chunk.plain;
        }
        writeFile("/tmp/plain", plain);
        ASSERT_TRUE(ConfigCrypt::FileStreamEncrypt("/tmp/cipher", "/tmp/plain", key));
        // The header is random, so two encryptions of one text differ. The streams are therefore
        // compared by opening them, in both directions.
        EXPECT_TRUE(pull(contentOf("/tmp/cipher")) == chunks) << plain.size();
        ASSERT_TRUE(decrypt(push(chunks)));
        EXPECT_EQ(contentOf("/tmp/out"), plain);
    }
    EXPECT_EQ(modeOf("/tmp/out"), 0600);
}

TEST_F(Crypt, OnlyAWholeStreamDecrypts) {
    const std::string good = push({{full, kMessage}, {"end", kFinal}});
    std::string flipped = good;
    flipped[100] ^= 1;
    // A cut between chunks leaves nothing but valid chunks, so the absent final tag is the sole
    // sign of it. A full final chunk also authenticates, but the encryptor would have put an empty
    // chunk after it.
    const std::pair<const char*, std::string> cases[] = {
        {"cut in the header", good.substr(0, 23)},
        {"cut after the header", good.substr(0, 24)},
        {"cut between chunks", good.substr(0, 24 + 4113)},
        {"cut in a chunk", good.substr(0, good.size() - 1)},
        {"a flipped bit", flipped},
        {"a byte more", good + 'x'},
        {"no final tag", push({{full, kMessage}, {"end", kMessage}})},
        {"a full final chunk", push({{full, kFinal}})},
    };
    for (const auto& [damage, stream] : cases) {
        EXPECT_FALSE(decrypt(stream)) << damage;
    }
    EXPECT_THAT(systemLog(), HasSubstr("failed to fread header, headerCb[23], errno 74, Bad message"));
    // The stream was pushed under the old key, so one changed key bit must make it fail.
    key[0] ^= 1;
    EXPECT_FALSE(decrypt(good));
}

TEST_F(Crypt, AFileThatCannotBeReadOrWrittenFails) {
    writeFile("/tmp/plain", "so short that only the close can fail");
    // /dev/full can be opened but refuses writes with ENOSPC. Such a short output waits in the
    // stdio buffer until the close flushes it, so the result of the close has to count.
    EXPECT_FALSE(ConfigCrypt::FileStreamEncrypt("/dev/full", "/tmp/plain", key));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(ConfigCrypt::FileStreamEncrypt("/tmp/out", "/tmp", key)) << "reading a folder fails";
    // A missing input and a 33-byte key must both be refused before the output file is created,
    // which the mode check below confirms.
    EXPECT_FALSE(ConfigCrypt::FileStreamEncrypt("/tmp/never", "/tmp/missing", key));
    EXPECT_FALSE(ConfigCrypt::FileStreamEncrypt("/tmp/never", "/tmp/plain", key + 'x'));
    EXPECT_EQ(modeOf("/tmp/never"), -1);
}

TEST_F(Crypt, MemoryDoesNotGrowWithTheFile) {
    // ru_maxrss is a high-water mark in KiB that never falls, so the small file has to go first;
    // the difference is what the large one added.
    const auto peakKibAfter = [&](size_t fileSize) {
        writeFile("/tmp/plain", "");
        std::filesystem::resize_file("/tmp/plain", fileSize);
        std::string digest;
        EXPECT_TRUE(ConfigCrypt::FileStreamEncrypt("/tmp/cipher", "/tmp/plain", key) &&
                    ConfigCrypt::FileStreamDecrypt("/dev/null", "/tmp/cipher", key) &&
                    ConfigChecksum::getFileMD5("/tmp/cipher", digest));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long small = peakKibAfter(10'000);
    // The file is 65536 KiB long and the peak may rise by less than 2048 KiB, so holding the whole
    // file in memory would fail here.
    EXPECT_LT(peakKibAfter(64 << 20) - small, 2048);
}

TEST_F(Crypt, BoxesAndDigestsAreThoseOfLibsodium) {
    // The explicit length keeps the NUL and the six letters after it. Code that took this for a C
    // string would see one byte.
    std::string plain("a\0secret", 8);
    std::string publicKey, secretKey, sealed, opened(plain.size(), '?');
    ASSERT_TRUE(ConfigCrypt::BoxSealKeyPairGen(publicKey, secretKey) && ConfigCrypt::BoxSeal(plain, publicKey, sealed));
    ASSERT_EQ(sealed.size(), plain.size() + 48);
    // Sealing makes a new ephemeral key pair on every call, so the output can't be compared byte
    // for byte and is opened instead.
    ASSERT_EQ(
        crypto_box_seal_open(bytesOf(opened), bytesOf(sealed), sealed.size(), bytesOf(publicKey), bytesOf(secretKey)),
        0);
    EXPECT_EQ(opened, plain);

    std::string nonce, boxed, expected(plain.size() + 16, '?');
    ASSERT_TRUE(ConfigCrypt::SecretboxNonceGen(nonce) && ConfigCrypt::SecretboxEasy(plain, key, nonce, boxed));
    // With the same key and nonce, secretbox gives the same bytes, so here a direct comparison
    // works.
    crypto_secretbox_easy(bytesOf(expected), bytesOf(plain), plain.size(), bytesOf(nonce), bytesOf(key));
    EXPECT_EQ(boxed, expected);

    std::string salt, result;
    expected.resize(32);
    ASSERT_TRUE(ConfigCrypt::Argon2SaltGen(salt) && ConfigCrypt::Argon2KeyStretch(plain, salt, result));
    // The limits of 2 passes and 64 MiB shape the derived key: with other limits the same password
    // and salt would give another key.
    ASSERT_EQ(crypto_pwhash(bytesOf(expected), 32, plain.data(), plain.size(), bytesOf(salt), 2, 67108864,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_EQ(result, expected);

    crypto_hash_sha256(bytesOf(expected), bytesOf(plain), plain.size());
    ASSERT_TRUE(ConfigCrypt::Sha256Hash(plain, result));
    EXPECT_EQ(result, expected);

    // Wrong keys, and sizes that would make libsodium read past a string.
    EXPECT_FALSE(ConfigCrypt::BoxSeal(plain, "short", result));
    EXPECT_FALSE(ConfigCrypt::BoxSealOpen(sealed, publicKey, key, result));
    EXPECT_FALSE(ConfigCrypt::BoxSealOpen(sealed, "", secretKey, result));
    // A sealed box is at least 48 bytes and a secretbox at least 16, so 47 and 15 are each one
    // byte too few.
    EXPECT_FALSE(ConfigCrypt::BoxSealOpen(sealed.substr(0, 47), publicKey, secretKey, result));
    EXPECT_FALSE(ConfigCrypt::SecretboxEasy(plain, key, nonce.substr(1), result));
    EXPECT_FALSE(ConfigCrypt::SecretboxEasyOpen(boxed, secretKey, nonce, result));
    EXPECT_FALSE(ConfigCrypt::SecretboxEasyOpen(boxed.substr(0, 15), key, nonce, result));
    EXPECT_EQ(result, expected) << "a failure leaves the output";
    EXPECT_THAT(systemLog(), HasSubstr("failed to secretbox open, errno 74, Bad message"));
    EXPECT_THAT(systemLog(), Not(HasSubstr("Success")));
    EXPECT_FALSE(ConfigCrypt::Argon2KeyStretch(plain, salt.substr(1), result));
    EXPECT_FALSE(ConfigCrypt::Argon2KeyStretch("", salt, result));
    // Unlike the failures above, a refused key stretch leaves an empty output and not the old
    // digest.
    EXPECT_EQ(result, "");
}

TEST_F(Crypt, Base64HasItsOwnAlphabet) {
    // Value 62 stays '+' but 63 is '_': FB FF splits into 62, 63 and 60, which gives "+_8" and one
    // pad.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {std::string(1, '\0'), "AA=="},
        {"\xFB\xFF", "+_8="},
        {"\xFF\xFF\xFF", "____"},
        {"backup!", "YmFja3VwIQ=="},
    };
    std::string out;
    for (const auto& [bytes, text] : cases) {
        EXPECT_TRUE(ConfigCrypt::base64Encode(bytes, out));
        EXPECT_EQ(out, text);
        EXPECT_TRUE(ConfigCrypt::base64Decode(text, out));
        EXPECT_EQ(out, bytes);
    }
    // Refused are missing, misplaced or surplus padding, the '/' and '-' of other alphabets, and a
    // trailing newline.
    for (const char* bad : {"Q", "QQ", "QQ=", "QQ=A", "Q===", "====", "QQ==QQ==", "QUJDQ", "QU/D", "QU-D", "QUJ\n"}) {
        EXPECT_FALSE(ConfigCrypt::base64Decode(bad, out)) << bad;
    }
}

TEST_F(Crypt, Base64StaysInsideItsBuffers) {
    std::string buffer(10, '?');
    // Six bytes need eight characters but there is room for six: the first group "a2tr" fits, the
    // rest of the room is zeroed, and the four bytes beyond stay untouched.
    EXPECT_FALSE(ConfigCrypt::base64EncodeBuf(bytesOf(key), 6, buffer.data(), 6));
    EXPECT_EQ(buffer, std::string("a2tr\0\0????", 10));

    buffer.assign(10, '?');
    // The size passes in the room available. "QUJD" holds three bytes, so the decoder stops after
    // "AB" and reports failure.
    unsigned size = 2;
    EXPECT_FALSE(ConfigCrypt::base64DecodeBuf("QUJD", 4, buffer.data(), &size));
    EXPECT_EQ(size, 2U);
    EXPECT_EQ(buffer, "AB????????");
}

}  // namespace
