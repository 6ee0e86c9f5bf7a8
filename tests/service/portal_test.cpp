#include <boost/algorithm/hex.hpp>

#include <qorv/w3.h>

#include "support/backup.h"

using qorvw3::AccessControl;
using qorvw3::Engine;
using qorvw3::ReverseProxy;

namespace {

using Portal = OnFactoryAppliance;

constexpr char kProxy[] = "reverse_proxy";
constexpr char kProfiles[] = "access_control_profile";

Json::Value liveRules() {
    return ReverseProxy(Engine()).index();
}

Json::Value liveProfiles() {
    return AccessControl(Engine()).index();
}

// A zlib stream of one stored block, as an SQL literal.
std::string streamOf(const std::string& text) {
    constexpr unsigned kAdlerBase = 65521;
    std::string hex = "X'780101";
    const auto put = [&hex](size_t byte) {
        hex += {"0123456789ABCDEF"[byte >> 4 & 15], "0123456789ABCDEF"[byte & 15]};
    };
    std::ranges::for_each(std::array{text.size(), text.size() >> 8, ~text.size(), ~text.size() >> 8}, put);
    unsigned low = 1;
    unsigned high = 0;
    for (const unsigned char byte : text) {
        put(byte);
        low = (low + byte) % kAdlerBase;
        high = (high + low) % kAdlerBase;
    }
    std::ranges::for_each(std::array{high >> 8, high, low >> 8, low}, put);
    return hex + '\'';
}

// A zlib stream, as an SQL literal, of the empty list "[ ... ]" with blanks from a few bits per 258 of them: one block
// of deflate's fixed codes, whose matches copy the blank before.
std::string spreadListOf(size_t blanks) {
    std::string bytes = "\x78\x01";
    uint32_t pending = 0;
    int width = 0;
    const auto bits = [&](uint32_t value, int count) {
        pending |= value << width;
        for (width += count; width >= 8; width -= 8, pending >>= 8) {
            bytes += static_cast<char>(pending & 0xFF);
        }
    };
    // Huffman codes go highest bit first.
    const auto code = [&](uint32_t value, int count) {
        while (count-- > 0) {
            bits(value >> count & 1, 1);
        }
    };
    constexpr uint32_t kLiteralBase = 0x30;   // the 8-bit codes of the bytes 0 to 143
    constexpr uint32_t kLongestMatch = 0xC5;  // length 258
    constexpr size_t kMatchLength = 258;
    bits(1, 1);  // the last block
    bits(1, 2);  // of fixed codes
    code(kLiteralBase + '[', 8);
    code(kLiteralBase + ' ', 8);
    const size_t matches = blanks / kMatchLength;
    for (size_t i = 0; i < matches; ++i) {
        code(kLongestMatch, 8);
        code(0, 5);  // at distance 1
    }
    code(kLiteralBase + ']', 8);
    code(0, 7);  // the block's end
    bits(0, (8 - width) % 8);

    constexpr uint32_t kAdlerBase = 65521;
    uint32_t low = 1;
    uint32_t high = 0;
    const auto sum = [&](unsigned char byte, size_t times) {
        for (size_t i = 0; i < times; ++i) {
            low = (low + byte) % kAdlerBase;
            high = (high + low) % kAdlerBase;
        }
    };
    sum('[', 1);
    sum(' ', 1 + matches * kMatchLength);
    sum(']', 1);
    const uint32_t adler = high << 16 | low;
    for (const int shift : {24, 16, 8, 0}) {
        bytes += static_cast<char>(adler >> shift & 0xFF);
    }
    return "X'" + boost::algorithm::hex(bytes) + "'";
}

Backup backupOf(const std::string& key, const std::string& literal) {
    Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_config_tb values('" + key + "'," + literal + ')');
    return backup;
}

Backup backupOfRules(const std::string& json) {
    return backupOf("w3_rproxy", streamOf(json));
}

Backup backupOfProfiles(const std::string& json) {
    return backupOf("w3_acl_profile", streamOf(json));
}

TEST_F(Portal, GoesOutAsRawStreamsAndComesBack) {
    for (const auto& [routine, key] : {std::pair{kProxy, "w3_rproxy"}, {kProfiles, "w3_acl_profile"}}) {
        becomeSampleAppliance();
        const Backup backup = Backup::ofRoutine(routine);
        EXPECT_THAT(backup.sql("select key, typeof(value), hex(substr(value, 1, 2)) from confbkp_config_tb"),
                    ElementsAre(std::string(key) + "|blob|78DA"));
        const Listing listing = backup.listRoutine(routine);
        EXPECT_EQ(listing.result, kListPresent);
        EXPECT_THAT(listing.lines, IsEmpty());

        becomeFactoryAppliance();
        const char* bytes = "select hex(value) from confbkp_config_tb";
        ASSERT_NE(Backup::ofRoutine(routine).sql(bytes), backup.sql(bytes));
        ASSERT_EQ(backup.importRoutine(routine), 0);
        EXPECT_EQ(Backup::ofRoutine(routine).sql(bytes), backup.sql(bytes));
    }
}

TEST_F(Portal, AListOfManyWindowsComesBackWhole) {
    ReverseProxy proxy{Engine()};
    for (int i = 0; i < 400; ++i) {
        Json::Value rule;
        for (int part = 0; part < 16; ++part) {
            rule["noise"].append(standin::randomId());
        }
        ASSERT_EQ(proxy.createWithId(rule, std::to_string(i)), 0);
    }
    ASSERT_TRUE(proxy.Set());
    const Backup backup = Backup::ofRoutine(kProxy);
    ASSERT_THAT(backup.sql("select length(value) > 32768 from confbkp_config_tb"), ElementsAre("1"));

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine(kProxy), 0);
    EXPECT_TRUE(liveRules() == proxy.index());
}

TEST_F(Portal, RulesMergeByUuid) {
    ASSERT_EQ(backupOfRules(R"([{"UUID":"a","v":1}, {"UUID":"b","v":1}])").importRoutine(kProxy), 0);
    const Backup backup = backupOfRules(R"([{"UUID":"b","v":2}, {"UUID":"c","v":2}])");
    ASSERT_EQ(backup.importRoutine(kProxy, false), 0);
    EXPECT_EQ(liveRules(), parseJson(R"([{"UUID":"a","v":1}, {"UUID":"b","v":1}, {"UUID":"c","v":2}])"));
    ASSERT_EQ(backup.importRoutine(kProxy, true), 0);
    EXPECT_EQ(liveRules(), parseJson(R"([{"UUID":"a","v":1}, {"UUID":"b","v":2}, {"UUID":"c","v":2}])"));
}

TEST_F(Portal, ProfilesMergeByNameAndKeepThisSystemsUuids) {
    ASSERT_EQ(backupOfProfiles(R"([{"name":"a","v":1}, {"name":"b","v":1}])").importRoutine(kProfiles), 0);
    Json::Value expected = liveProfiles();
    const Backup backup = backupOfProfiles(R"([{"name":"b","UUID":"x","v":2}, {"name":"c","UUID":"y","v":2}])");

    ASSERT_EQ(backup.importRoutine(kProfiles, false), 0);
    const Json::Value created = liveProfiles()[2];
    EXPECT_EQ(created["name"], "c");
    EXPECT_NE(created["UUID"], "y");
    expected.append(created);
    EXPECT_EQ(liveProfiles(), expected);

    ASSERT_EQ(backup.importRoutine(kProfiles, true), 0);
    expected[1]["v"] = 2;
    EXPECT_EQ(liveProfiles(), expected);
}

TEST_F(Portal, ARefusedEntryFailsTheRestoreOfTheOthersNot) {
    const std::string list = R"([{"v":1}, {"UUID":"a","name":"a"}])";
    EXPECT_EQ(backupOfRules(list).importRoutine(kProxy), -1);
    EXPECT_EQ(backupOfProfiles(list).importRoutine(kProfiles), -1);
    EXPECT_EQ(liveRules(), parseJson(R"([{"UUID":"a","name":"a"}])"));
    ASSERT_EQ(liveProfiles().size(), 1U);
    EXPECT_EQ(liveProfiles()[0]["name"], "a");

    // Each failure leaves the other entry of the list restored: "a" is updated, "b" created.
    const std::string changed = R"([{"UUID":"a","name":"a","v":2}, {"UUID":"b","name":"b"}])";
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"ReverseProxy::update", kProxy, true},
        {"ReverseProxy::createWithId", kProxy, false},
        {"AccessControl::update", kProfiles, true},
        {"AccessControl::create", kProfiles, false},
    };
    for (const auto& [call, routine, isUpdate] : cases) {
        becomeFactoryAppliance();
        const bool isProxy = routine == kProxy;
        const auto backupOfList = isProxy ? backupOfRules : backupOfProfiles;
        ASSERT_EQ(backupOfList(R"([{"UUID":"a","name":"a"}])").importRoutine(routine), 0);
        failCall(call, {.times = 1});
        EXPECT_EQ(backupOfList(changed).importRoutine(routine, true), -1) << call;
        const Json::Value live = isProxy ? liveRules() : liveProfiles();
        ASSERT_EQ(live.size(), isUpdate ? 2U : 1U) << call;
        EXPECT_EQ(live[0]["v"], isUpdate ? Json::Value() : Json::Value(2)) << call;
        EXPECT_THAT(systemLog(), HasSubstr(isUpdate ? "Failed to update" : "Failed to create")) << call;
    }

    failCall("ReverseProxy::Set");
    failCall("AccessControl::Set");
    EXPECT_EQ(backupOfRules("[]").importRoutine(kProxy), -1);
    EXPECT_EQ(backupOfProfiles("[]").importRoutine(kProfiles), -1);
}

// The server connects to a rule's backend and sends its headers as lines of their own.
TEST_F(Portal, ARuleWhoseBackendOrHeaderIsNoSuchValueIsLeftOut) {
    const std::string crafted[] = {
        R"("backend": "file:///etc/shadow")",
        R"("backend": "-oProxyCommand=sh")",
        R"("backend": ["http://localhost"])",
        R"("backend": "http://localhost", "headers": {"X-Token": "Sesame\r\nX-Admin: yes"})",
        R"("headers": {"X-Token\nX-Admin": "Sesame"})",
        R"("headers": {"X-Token: Sesame": ""})",
        R"("headers": {"X Token": "Sesame"})",
        R"("headers": {"X-Token": 7})",
        R"("headers": ["X-Token: Sesame"])",
    };
    const std::string good = R"({"UUID": "good", "backend": "HTTPS://[::1]:8443/x", "headers": {"X-Token": "a b"}})";
    for (const std::string& members : crafted) {
        SCOPED_TRACE(members);
        becomeFactoryAppliance();
        const std::string list = "[" + good + R"(, {"UUID": "bad", )" + members + "}]";
        EXPECT_EQ(backupOfRules(list).importRoutine(kProxy), -1);
        EXPECT_EQ(liveRules(), parseJson("[" + good + "]"));
        EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("reverse-proxy rule [bad]"), HasSubstr("Refused proxy bad"),
                                                Not(HasSubstr("Sesame"))));
    }

    // Overwriting a live rule holds to the same; a rule that is not applied is not judged.
    const Backup overwriting = backupOfRules(R"([{"UUID": "good", "backend": "ftp://host"}])");
    EXPECT_EQ(overwriting.importRoutine(kProxy, false), 0);
    EXPECT_EQ(overwriting.importRoutine(kProxy, true), -1);
    EXPECT_EQ(liveRules(), parseJson("[" + good + "]"));
}

TEST_F(Portal, ADamagedListFailsAndAppliesNothing) {
    const std::string whole = streamOf(R"([{"UUID":"a","token":"Sesame"}])");
    const std::string literals[] = {
        "substr(" + whole + ", 1, length(" + whole + ") - 1)",
        "substr(" + whole + ", 1, 36)",
        "'no stream'",
        "''",
        "NULL",
        streamOf("Sesame is not JSON"),
        streamOf(R"([{"UUID":"a"}, 7])"),
        streamOf(R"([{"UUID":["Sesame"]}])"),
    };
    for (const std::string& literal : literals) {
        EXPECT_EQ(backupOf("w3_rproxy", literal).importRoutine(kProxy), -1) << literal;
    }
    EXPECT_THAT(callsOf({"ReverseProxy::Set"}), IsEmpty());
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("Failed to decompress data"), Not(HasSubstr("Sesame"))));
}

// A list of this system's that takes several mebibytes of text, as 26,000 plain rules do, comes back whole.
TEST_F(Portal, ALongListOfThisSystemComesBack) {
    Json::Value rules = Json::arrayValue;
    for (int i = 0; i < 3000; ++i) {
        Json::Value& rule = rules.append(Json::objectValue);
        rule["UUID"] = "6f1c-" + std::to_string(i);
        rule["description"] = std::string(1600, 'd') + std::to_string(i);
    }
    ASSERT_TRUE(Engine().apply("reverse_proxy", rules));
    const Backup backup = Backup::ofRoutine(kProxy);

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine(kProxy), 0) << systemLog();
    EXPECT_TRUE(liveRules() == rules);
}

// A few hundred kilobytes that inflate past 64 MiB: nothing is applied, on either list. A list that long does not go
// out either.
TEST_F(Portal, AListThatInflatesPastItsCeilingFails) {
    standin::startJournal();
    constexpr size_t kPastTheCeiling = (size_t{64} << 20) + 1024;
    EXPECT_EQ(backupOf("w3_rproxy", spreadListOf(kPastTheCeiling)).importRoutine(kProxy), -1);
    EXPECT_EQ(backupOf("w3_acl_profile", spreadListOf(kPastTheCeiling)).importRoutine(kProfiles), -1);
    EXPECT_THAT(callsOf({"ReverseProxy::Set", "AccessControl::Set"}), IsEmpty());
    EXPECT_THAT(systemLog(), HasSubstr("Failed to decompress data, the decompression goes past 67108864 bytes"));

    Json::Value rules = Json::arrayValue;
    rules.append(Json::objectValue)["note"] = std::string(size_t{64} << 20, 'x');
    ASSERT_TRUE(Engine().apply("reverse_proxy", rules));
    EXPECT_EQ(Backup::withoutRows().exportRoutine(kProxy), -1);
    EXPECT_THAT(systemLog(), HasSubstr("The list [w3_rproxy] takes 67108877 bytes, more than the 67108864 that a "
                                       "restore takes"));
}

TEST_F(Portal, WithoutAListNothingIsApplied) {
    const Backup backup = backupOf("W3_RPROXY", streamOf("[]"));
    EXPECT_EQ(backup.listRoutine(kProxy).result, kListAbsent);
    EXPECT_EQ(backup.importRoutine(kProxy), 0);
    // Peers store an empty list so.
    for (const char* list : {"null", "{}", R"({"UUID":"a"})"}) {
        EXPECT_EQ(backupOfRules(list).importRoutine(kProxy), 0) << list;
        EXPECT_EQ(backupOfProfiles(list).importRoutine(kProfiles), 0) << list;
    }
    EXPECT_THAT(callsOf({"ReverseProxy::Set", "AccessControl::Set"}), IsEmpty());
    EXPECT_EQ(liveRules(), Json::Value(Json::arrayValue));

    backup.sql("drop table confbkp_config_tb");
    EXPECT_EQ(backup.listRoutine(kProxy).result, kListError);
    EXPECT_EQ(backup.importRoutine(kProxy), -1);
    EXPECT_EQ(backup.exportRoutine(kProxy), -1);
}

TEST_F(Portal, TheFirstRowCountsAndBadRowsOfOthersAreSkipped) {
    const Backup backup = backupOf("other", "NULL");
    backup.sql("insert into confbkp_config_tb values(NULL, 'x'), ('w3_rproxy'," + streamOf(R"([{"UUID":"a"}])") +
               "), ('w3_rproxy', 'no stream')");
    ASSERT_EQ(backup.importRoutine(kProxy), 0);
    EXPECT_EQ(liveRules(), parseJson(R"([{"UUID":"a"}])"));
}

}  // namespace
