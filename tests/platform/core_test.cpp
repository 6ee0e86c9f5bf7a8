// The promises of the stand-in that other tests rest on.

#include <chrono>

#include <qorv/keyfile.h>
#include <qorv/process.h>
#include <qorv/webapi.h>
#include <standin/store.h>

#include "support/appliance.h"

namespace {

using StandIn = OnFactoryAppliance;

const Texts kAwkwardTexts{
    "",     " padded ",           "\"quoted\"", "back\\slash\\n\\", "two\nother=\"lines\"\r\n[section]",
    "../é", std::string(400, 'x')};

TEST_F(StandIn, AnyTextRoundTripsThroughAKeyFileAndAddsNoKey) {
    for (const std::string& text : kAwkwardTexts) {
        for (const char* format : {"%s=\"%s\"\n", "\t%s=%s\n"}) {
            ASSERT_EQ(BRIKCFileSetKeyValue("/tmp/file", "key", text.c_str(), format), 0);
            EXPECT_EQ(keyOf("/tmp/file", "key"), text);
            EXPECT_THAT(standin::split(contentOf("/tmp/file"), "\n"), testing::SizeIs(1));
        }
    }
    EXPECT_LT(BRIKCFileSetKeyValue("/tmp/file", "a=1\nb", "value", nullptr), 0);
}

TEST_F(StandIn, SectionsKeepTheirKeysApart) {
    writeFile("/tmp/file", "# note\n[one]\n\tkey = 1\n[two]\n\tkey=2\n");
    ASSERT_EQ(BRIKCFileSetSectionValue("/tmp/file", "one", "more", "x"), 0);
    ASSERT_EQ(BRIKCFileSetSectionValue("/tmp/file", "two", "key", "3"), 0);
    ASSERT_EQ(BRIKCFileSetSectionValue("/tmp/file", "new", "key", "4"), 0);
    EXPECT_EQ(contentOf("/tmp/file"), "# note\n[one]\n\tkey = 1\n\tmore=x\n[two]\n\tkey=3\n[new]\n\tkey=4\n");
}

TEST_F(StandIn, AnyTextIsAKeyOfATable) {
    const standin::Table table("test");
    for (const std::string& key : kAwkwardTexts) {
        ASSERT_TRUE(table.put(key, key));
        EXPECT_EQ(table.get(key), key);
    }
    EXPECT_THAT(table.keys(), testing::UnorderedElementsAreArray(kAwkwardTexts));
}

TEST_F(StandIn, AFaultStrikesTheChosenCallsOnly) {
    failCall("BRIKCExec", {.error = kErrBusy, .after = 1, .times = 1, .argument = "/bin/true"});
    const auto run = [](const char* program) { return BRIKCExec(program, nullptr, nullptr, nullptr, nullptr); };
    EXPECT_EQ(run("/bin/true"), 0);
    EXPECT_EQ(run("/bin/false"), 1);
    EXPECT_EQ(run("/bin/true"), -1);
    EXPECT_EQ(BRIKCErrGet(), kErrBusy);
    EXPECT_EQ(run("/bin/true"), 0);
    EXPECT_LT(run("/bin/missing"), 0);
}

// A wait that the library bounds on a clock can be staged with time that passes.
TEST_F(StandIn, ASleepOnlyRecordsItsLengthUnlessTimeIsToPass) {
    const auto lasts = [] {
        const auto start = std::chrono::steady_clock::now();
        BRIKCSleep(0.25);
        return std::chrono::steady_clock::now() - start;
    };
    EXPECT_LT(lasts(), std::chrono::milliseconds(200));
    standin::sleepForReal(true);
    EXPECT_GE(lasts(), std::chrono::milliseconds(250));
    standin::sleepForReal(false);
    EXPECT_LT(lasts(), std::chrono::milliseconds(200));
    EXPECT_THAT(callsOf({"BRIKCSleep"}), ElementsAre("BRIKCSleep(0.25)", "BRIKCSleep(0.25)", "BRIKCSleep(0.25)"));
}

TEST_F(StandIn, AWebApiKeepsWhatIsSetAndRefusesWhatItDoesNotKnow) {
    const auto call = [](int version, const char* method, const char* runner = "admin") {
        Json::Value answer;
        QORV::APIRunner::Exec(answer, "QORV.Core.Upgrade.Setting", version, method, parseJson(R"({"a": 1})"), runner);
        return answer;
    };
    EXPECT_EQ(call(3, "set")["success"], true);
    EXPECT_EQ(call(3, "get")["data"]["a"], 1);
    EXPECT_EQ(call(2, "get")["success"], false);
    EXPECT_EQ(call(3, "delete")["success"], false);
    EXPECT_EQ(call(3, "get", "guest")["success"], false);
}

}  // namespace
