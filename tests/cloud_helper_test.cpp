#include "support/cloud.h"

namespace {

struct CloudClient : WithCloud {
    static Texts pauses() { return callsOf({"BRIKCSleep"}); }

    bool list() { return client.List(headers, objects, count, error); }
    bool head(const std::string& name) { return client.Head(name, headers, meta, error); }

    bool askKeyService(const std::string& account, const std::string& token, std::string& key, bool wrap) {
        Json::Value body;
        body["qorvuid"] = account;
        body["auth_key"] = token;
        body["key"] = key;
        body["is_enc"] = wrap;
        return client.KMSCrypt({{"content-type", "application/json"}}, body, key, error);
    }

    ConfigCloudHelper client;
    ConfigCloudHelper::Headers headers = Cloud::headers();
    ConfigCloudHelperError error = kCloudAborted;
    std::vector<ConfigKfgMeta> objects;
    int count = -1;
    HeadMeta meta;
};

TEST_F(CloudClient, AnObjectIsStoredListedFetchedAndDeleted) {
    const std::string name = "id@1@mo@Q 4/../\xC3\xBC?#%+";
    writeFile("/tmp/file", "abc");
    headers["enc-type"] = "manual";
    ASSERT_TRUE(client.Upload(name, "/tmp/file", headers, error)) << systemLog();
    EXPECT_EQ(error, kCloudOk);
    EXPECT_THAT(cloud.requests("Upload"), ElementsAre("/qorvconf//v1/config/id@1@mo@Q%204%2F..%2F%C3%BC%3F%23%25+"));

    ASSERT_TRUE(head(name));
    EXPECT_EQ(meta.encType, "manual");
    EXPECT_EQ(meta.hash, "900150983cd24fb0d6963f7d28e17f72");
    ASSERT_TRUE(list());
    ASSERT_EQ(objects.size(), 1U);
    EXPECT_EQ(std::tie(count, objects[0].name, objects[0].hash, objects[0].bytes), std::tuple(1, name, meta.hash, 3U));
    EXPECT_EQ(cloud.get(name), "abc");

    EXPECT_TRUE(client.Delete(name, headers, error));
    EXPECT_FALSE(head(name));
    EXPECT_EQ(error, kCloudRefused);
}

TEST_F(CloudClient, OnlyTheRightAccountIsServed) {
    std::string key = "a key";
    ASSERT_TRUE(askKeyService(standin::kSampleAccountId, standin::kSampleAccountToken, key, true));
    EXPECT_THAT(key, Not(HasSubstr("a key")));
    cloud.addAccount("9", "token of 9");
    EXPECT_FALSE(askKeyService("9", "token of 9", key, false));
    EXPECT_FALSE(askKeyService(standin::kSampleAccountId, "token of 9", key, false));
    ASSERT_TRUE(askKeyService(standin::kSampleAccountId, standin::kSampleAccountToken, key, false));
    EXPECT_EQ(key, "a key");

    headers["qorv-token"] = "token of 9";
    EXPECT_FALSE(list());
    EXPECT_EQ(error, kCloudRefused);
}

TEST_F(CloudClient, TheStatusDecidesOnRetries) {
    const std::tuple<int, size_t, ConfigCloudHelperError> cases[] = {
        {200, 1, kCloudOk},
        {302, 1, kCloudOk},
        {404, 1, kCloudRefused},
        {408, 11, kCloudRefused},
        {429, 11, kCloudRefused},
        {500, 11, kCloudServiceFailed},
        {507, 1, kCloudServiceFailed},
        {599, 11, kCloudServiceFailed},
        {600, 1, kCloudServiceFailed},
    };
    for (const auto& [status, attempts, expected] : cases) {
        cloud.setAnswer("Head", {status});
        const size_t before = cloud.requests("Head").size();
        EXPECT_FALSE(head("x"));
        EXPECT_EQ(cloud.requests("Head").size() - before, attempts) << status;
        EXPECT_EQ(error, expected) << status;
    }
}

TEST_F(CloudClient, APassingFailureIsWaitedOut) {
    cloud.put("x", "abc");
    cloud.setAnswer("Download", {.status = 503, .times = 2, .body = "a page that is longer than the object"});
    EXPECT_EQ(cloud.get("x"), "abc");
    EXPECT_THAT(pauses(), ElementsAre("BRIKCSleep(6)", "BRIKCSleep(7)"));
    EXPECT_THAT(systemLog(), HasSubstr("WARN: Download need retry #2, curl code[0], status code[503]"));
}

TEST_F(CloudClient, AnUnreachableStoreGetsElevenAttemptsUnlessTheHookSaysNo) {
    cloud.stop();
    int starts = 0;
    client.setRetryHook({[&] { ++starts; }, [] { return false; }});
    EXPECT_FALSE(list());
    EXPECT_THAT(pauses(), IsEmpty());

    client.setRetryHook({[&] { ++starts; }});
    EXPECT_FALSE(list());
    EXPECT_EQ(error, kCloudNoConnection);
    EXPECT_EQ(starts, 2);
    Texts expected;
    for (const int seconds : {6, 7, 9, 13, 21, 37, 69, 133, 261, 261}) {
        expected.push_back("BRIKCSleep(" + std::to_string(seconds) + ')');
    }
    EXPECT_EQ(pauses(), expected);
}

TEST_F(CloudClient, AStalledTransferTimesOut) {
    cloud.setAnswer("List", {.status = 200, .stalls = true});
    client.setConnTimeout(1);
    client.setRetryHook({.canRetry = [] { return false; }});
    EXPECT_FALSE(list());
    EXPECT_EQ(error, kCloudTimeout);
}

TEST_F(CloudClient, TheServerMustProveItsName) {
    ASSERT_TRUE(list());
    setSetting("url", "https://127.0.0.1/qorvconf");
    EXPECT_FALSE(list());
    EXPECT_EQ(error, kCloudUnhandled);
    EXPECT_THAT(systemLog(), HasSubstr("failed to curl_easy_perform in _list [60]"));
    EXPECT_EQ(cloud.requests("List").size(), 1U);
}

TEST_F(CloudClient, TheTokenTravelsOnlyOverHttps) {
    cloud.setAnswer("List", {.status = 302, .headers = {{"Location", "http://127.0.0.1/qorvconf//v1/config"}}});
    EXPECT_FALSE(list());
    EXPECT_EQ(error, kCloudOk);
    EXPECT_EQ(cloud.requests("List").size(), 1U) << "the redirect is not followed";

    for (const char* url : {"http://127.0.0.1/qorvconf/", "HTTP://127.0.0.1/qorvconf/", "127.0.0.1/qorvconf/"}) {
        setSetting("url", url);
        EXPECT_FALSE(list()) << url;
        EXPECT_EQ(error, kCloudUnhandled) << url;
        EXPECT_FALSE(head("x")) << url;
        EXPECT_EQ(error, kCloudUnhandled) << url;
    }
    EXPECT_EQ(cloud.requests("List").size(), 1U);
    EXPECT_THAT(cloud.requests("Head"), IsEmpty());
    EXPECT_THAT(pauses(), IsEmpty());
    EXPECT_THAT(systemLog(), HasSubstr("Error: the store url is not https"));
}

TEST_F(CloudClient, AnswersOfTheWrongShapeFail) {
    const std::string object = R"({"hash":"h","name":"n","content_type":"t","last_modified":"m","bytes":4294967297})";
    const std::pair<std::string, bool> cases[] = {
        {"{}", true},
        {R"({"data":[]})", true},
        {"<html>", false},
        {"[]", false},
        {R"({"data":{}})", false},
        {R"({"data":[)" + object + ",7]}", false},
        {R"({"data":[{"hash":"h","name":[],"content_type":"t","last_modified":"m","bytes":1}]})", false},
    };
    for (const auto& [body, isList] : cases) {
        cloud.setAnswer("List", {.status = 200, .body = body});
        EXPECT_EQ(list(), isList) << body;
        EXPECT_THAT(objects, IsEmpty());
        cloud.setAnswer("KMSCrypt", {.status = 200, .body = body});
        std::string key = "k";
        EXPECT_FALSE(askKeyService("1", "t", key, true)) << body;
    }
    EXPECT_THAT(pauses(), IsEmpty());

    // A size beyond any package is left out rather than cut to 32 bits, where it would read as 1 byte.
    const std::string small = R"({"hash":"h","name":"small","content_type":"t","last_modified":"m","bytes":7})";
    cloud.setAnswer("List", {.status = 200, .body = R"({"data":[)" + object + "," + small + "]}"});
    ASSERT_TRUE(list());
    ASSERT_EQ(objects.size(), 1U);
    EXPECT_EQ(std::tie(objects[0].name, objects[0].bytes), std::tuple("small", 7U));
    EXPECT_THAT(systemLog(), HasSubstr("Error: [n] is listed with 4294967297 bytes, more than the"));

    cloud.setAnswer("Head", {.status = 204, .headers = {{"Enc-Type", "auto"}, {"hash", std::string(40, 'a')}}});
    ASSERT_TRUE(head("x"));
    EXPECT_EQ(meta.encType, "");
    EXPECT_EQ(meta.hash, std::string(32, 'a'));
}

// The listed size decides before anything is fetched: beyond the largest package, or beyond the free space less the
// unpacking reserve, nothing is. The list shows only what can be fetched.
TEST_F(CloudClient, ADownloadStopsAtTheLargestPackageAndAtTheFreeSpace) {
    using standin::CloudFlow;
    constexpr uint64_t k4GiB = uint64_t{1} << 32;
    const SmallDisk disk("/small", 30 << 10);
    const std::string content(20480, 'p');
    const std::string sent = newFolder() + "/sent";
    writeFile(sent, content);
    const std::string md5 = shell("md5sum " + sent).out.substr(0, 32);
    const std::tuple<uint64_t, const char*, ConfigCloudHelperError> cases[] = {
        {uint64_t{1} << 63, "Endless", kCloudAborted},
        {k4GiB - 1, "Endless", kCloudAborted},
        {k4GiB + content.size(), "the 20,480 bytes", kCloudAborted},
        {uint64_t{10} << 20, "Endless", kCloudLocalFile},
    };
    for (const auto& [bytes, body, expected] : cases) {
        SCOPED_TRACE(bytes);
        Json::Value listed;
        listed["name"] = "x";
        listed["hash"] = md5;
        listed["content_type"] = "application/octet-stream";
        listed["last_modified"] = "2026";
        listed["bytes"] = Json::UInt64{bytes};
        Json::Value answer;
        answer["data"].append(listed);
        cloud.setAnswer("List", {.status = 200, .body = standin::toText(answer)});
        cloud.setAnswer("Download", std::string(body) == "Endless"
                                        ? standin::CloudAnswer{.status = 200, .flow = CloudFlow::Endless}
                                        : standin::CloudAnswer{.status = 200, .body = content});
        objects.clear();
        ASSERT_TRUE(list());
        EXPECT_EQ(objects.size(), expected == kCloudAborted ? 0U : 1U);
        EXPECT_FALSE(client.Download("x", "/small/x", headers, error));
        EXPECT_EQ(error, expected);
        EXPECT_EQ(contentOf("/small/x"), "");
        EXPECT_THAT(cloud.requests("Download"), IsEmpty());
    }
    cloud.clearAnswer("List");
    cloud.clearAnswer("Download");
    cloud.put("y", content);
    ASSERT_TRUE(client.Download("y", "/small/y", headers, error)) << systemLog();
    EXPECT_TRUE(contentOf("/small/y") == content);
}

TEST_F(CloudClient, LocalFaultsAreNotRetried) {
    cloud.put("x", "abc");
    EXPECT_FALSE(client.Upload("x", "/tmp/missing", headers, error));
    EXPECT_EQ(error, kCloudLocalFile);
    for (const char* path : {"/no/such/folder", "/dev/full"}) {
        EXPECT_FALSE(client.Download("x", path, headers, error));
        EXPECT_EQ(error, kCloudLocalFile) << path;
    }
    for (const char* name : {"", ".", ".."}) {
        EXPECT_FALSE(client.Delete(name, headers, error));
        EXPECT_EQ(error, kCloudUnhandled) << name;
    }
    headers["qorv-token"] += "\r\nx-admin: yes";
    EXPECT_FALSE(client.Delete("x", headers, error));
    EXPECT_THAT(cloud.requests("Delete"), IsEmpty());
    EXPECT_THAT(pauses(), IsEmpty());
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

}  // namespace
