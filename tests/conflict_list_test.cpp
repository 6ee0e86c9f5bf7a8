#include "support/accounts.h"
#include "support/shares.h"

namespace {

using enum ConfigRestore::ErrorCode;
using Answer = std::pair<int, ConfigRestore::ErrorCode>;

// The same accounts and folders in each family of format, and an appliance that has other names for them.
struct Conflicts : OnFactoryAppliance {
    void SetUp() override {
        becomeFactoryAppliance();
        ASSERT_TRUE(standin::putUser({.name = "alice", .id = 1026}) && standin::putUser({.name = "bob", .id = 1027}) &&
                    standin::putUser({.name = "carol", .id = 1028}) &&
                    standin::putGroup({.name = "staff", .id = 65536}) &&
                    standin::putGroup({.name = "media", .id = 65537}));
        makeShare("photo");
        database = Backup::ofThisAppliance().archive();

        const std::string records =
            plainUsersRecord({"admin", "alice", "bob", "carol"}) +
            record(kRecordGroups, 1,
                   groupsBody({{"administrators", 101, {"admin"}}, {"staff", 65536}, {"media", 65537}})) +
            sharesRecord({oldShare("photo")});
        version1 = folderWithStream(streamOf(records));
        version2 = folderWithAccountIds(records, kUserIds, kGroupIds);

        becomeFactoryAppliance();
        ASSERT_TRUE(standin::putUser({.name = "Zed", .id = 1026}) && standin::putUser({.name = "max", .id = 1027}) &&
                    standin::putUser({.name = "dora", .id = 3000}) && standin::putGroup({.name = "crew", .id = 65536}));
        makeShare("photo", kShareWindowsStyle);
    }

    Answer list(const RestoreTask& task, const Texts& services = {"user", "group", "share"}, bool overwrite = true) {
        Answer answer;
        out = Json::Value();
        answer.first = ConfigRestore::taskUGConflictList(task.id.c_str(), List(services), overwrite, true, true, true,
                                                         out, max, answer.second);
        return answer;
    }

    static Answer check(const RestoreTask& task, const char* user, const Texts& services = {"user", "group"},
                        bool overwrite = true) {
        Answer answer;
        answer.first = ConfigRestore::taskAccountCheck(task.id, user, List(services), overwrite, answer.second);
        return answer;
    }

    static ConfigRestore::ErrorCode checkShares(const RestoreTask& task) {
        std::list<ConfigRestore::SharedFolder> folders{{QORV::Backup::DBShare("photo")}};
        return ConfigRestore::taskShareCheck(task.id, folders, false);
    }

    static constexpr char kUserIds[] = "('admin', 1024), ('alice', 1026), ('bob', 1027), ('carol', 1028)";
    static constexpr char kGroupIds[] = "('administrators', 101), ('staff', 65536), ('media', 65537)";

    std::string database;
    std::string version2;
    std::string version1;
    Json::Value out;
    int max = 0;
};

TEST_F(Conflicts, TheListNamesWhatARestoreWouldRename) {
    const Json::Value nothing = parseJson(R"({"user": null, "group": null, "share": null})");
    const Json::Value everything = parseJson(R"({
        "user": [{"name_current": "max", "name_after": "bob"}, {"name_current": "Zed", "name_after": "alice"}],
        "group": [{"name_current": "crew", "name_after": "staff"}],
        "share": [{"name_current": "photo", "name_after": "photo_1", "is_encryption": false, "is_encrypted": false}]})");
    Json::Value sharesOnly = nothing;
    sharesOnly["share"] = everything["share"];

    for (const auto& [file, expected] :
         {std::pair{database, everything}, {version2, everything}, {version1, sharesOnly}}) {
        const RestoreTask task(file);
        EXPECT_EQ(list(task), Answer(0, kOk));
        EXPECT_EQ(out, expected) << file;
        EXPECT_EQ(list(task, {"user", "group", "share"}, false), Answer(0, kOk));
        EXPECT_EQ(out, nothing) << file;
    }
    EXPECT_EQ(list(RestoreTask(database), {"share"}), Answer(0, kOk));
    EXPECT_EQ(out, sharesOnly);
}

TEST_F(Conflicts, TooManyAccountsAreReportedWithTheLimit) {
    setCapacity("maxgroups", "3");
    for (const std::string& file : {database, version2, version1}) {
        const RestoreTask task(file);
        setCapacity("maxaccounts", "100");
        EXPECT_EQ(list(task), Answer(2, kFailed)) << file;
        EXPECT_EQ(max, 3);
        setCapacity("maxaccounts", "5");
        EXPECT_EQ(list(task), Answer(1, kFailed)) << file;
        EXPECT_EQ(max, 5);
        EXPECT_EQ(out, parseJson(R"({"share": null})"));
    }
    EXPECT_EQ(list(RestoreTask(database), {"share"}), Answer(0, kOk));
}

TEST_F(Conflicts, TheOperatorIsToldOfALostNameOrLostRights) {
    for (const std::string& file : {database, version2}) {
        const RestoreTask task(file);
        EXPECT_EQ(check(task, "admin"), Answer(0, kOk)) << file;
        EXPECT_EQ(check(task, "max", {"user"}), Answer(1, kFailed)) << file;
        EXPECT_EQ(check(task, "dora"), Answer(1, kFailed)) << file;
        EXPECT_EQ(check(task, "dora", {"user", "group"}, false), Answer(0, kOk)) << file;
    }
    EXPECT_EQ(check(RestoreTask(database), "dora", {"user"}), Answer(0, kOk));
    EXPECT_EQ(check(RestoreTask(version1), "max"), Answer(0, kOk));
}

TEST_F(Conflicts, ACheckThatFailsIsNoAllClear) {
    for (const std::string& file : {database, version2}) {
        const RestoreTask task(file);
        for (const char* call : {"BRIKUserEnum", "QORVUserGetLocalByUID", "QORVGroupGetLocal"}) {
            failCall(call);
            EXPECT_EQ(check(task, "admin"), Answer(-1, kFailed)) << call << ' ' << file;
            releaseCall(call);
        }
        failCall("QORVShareEnum", {.times = 1});
        EXPECT_EQ(list(task), Answer(-1, kFailed)) << file;
    }
    for (const std::string& file : {database, version2, version1}) {
        const RestoreTask task(file);
        for (const char* limit : {"maxaccounts", "maxgroups"}) {
            failCall("BRIKCFileGetKeyValue", {.argument = limit});
            EXPECT_EQ(list(task), Answer(-1, kFailed)) << limit << ' ' << file;
            releaseCall("BRIKCFileGetKeyValue");
        }
    }
}

TEST_F(Conflicts, ADamagedStreamIsNotTakenForAWholeOne) {
    const std::string users = plainUsersRecord({"admin"});
    const std::string shares = sharesRecord({oldShare("photo")});
    for (const std::string& tail : {shares.substr(0, shares.size() - 1), record(0x4, 1, "")}) {
        const RestoreTask withIds(folderWithAccountIds(users + tail, kUserIds, kGroupIds));
        EXPECT_EQ(list(withIds), Answer(-1, kFailed));
        EXPECT_EQ(check(withIds, "admin"), Answer(-1, kFailed));
        EXPECT_EQ(list(RestoreTask(folderWithStream(streamOf(users + tail)))), Answer(-1, kFailed));
    }
    EXPECT_EQ(checkShares(RestoreTask(folderWithStream(streamOf(users + shares.substr(0, 20))))), kFailed);
}

TEST_F(Conflicts, AnExpiredTaskSaysSo) {
    const RestoreTask task(database);
    standin::expireSessions();
    EXPECT_EQ(list(task), Answer(-1, kExpired));
    EXPECT_EQ(check(task, "admin"), Answer(-1, kExpired));
    EXPECT_EQ(checkShares(task), kExpired);
}

}  // namespace
