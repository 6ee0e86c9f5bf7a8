// A change of the stand-in's state is whole under kill -9 and under a full disk, as a real platform's is, so that the
// library's own death tests measure the library.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <qorv/group.h>
#include <qorv/region.h>
#include <qorv/user.h>
#include <standin/accounts.h>

#include "support/appliance.h"
#include "support/shares.h"

namespace {

using Stores = OnFactoryAppliance;

constexpr char kHeldStep[] = "Batch::commit";

// What the lookups by name, by id and the counts say, in one line, so that a half-made change shows.
std::string accounts() {
    const standin::OwnCalls testsOwn;
    std::string state;
    for (const char* name : {"alice", "alicia", "bob"}) {
        const auto user = standin::findUser(name);
        state += std::string(name) + '=' + (user ? std::to_string(user->id) : "-") + ' ';
        QORVUSER* byId = nullptr;
        if (user && QORVUserGetByUID(user->id, &byId) == 0) {
            state += "uid:" + std::string(byId->name) + ' ';
            QORVUserFree(byId);
        }
    }
    const auto group = standin::findGroup("staff");
    state += "staff=" + (group ? std::to_string(group->id) + ':' + testing::PrintToString(group->members) : "-");
    return state + " users=" + std::to_string(QORVUserTotalNum(AUTH_LOCAL)) +
           " groups=" + std::to_string(QORVGroupTotalNum(AUTH_LOCAL));
}

std::string shares() {
    const standin::OwnCalls testsOwn;
    std::string state;
    for (const char* name : {"docs", "papers"}) {
        const LocalShare share = localShare(name);
        state += std::string(name) + '=' + (share ? share->path : "-") + ' ';
    }
    return state + testing::PrintToString(namesIn("/volume1"));
}

std::string timeService() {
    const standin::OwnCalls testsOwn;
    QORVNtpConf conf{};
    return QORVNtpGet(&conf) < 0
               ? "-"
               : std::string(conf.server) + ' ' + std::to_string(conf.enable) + ' ' + std::to_string(conf.runAsServer);
}

void setTime(const char* server, int on) {
    QORVNtpConf conf{.enable = on, .runAsServer = on};
    std::strncpy(conf.server, server, sizeof conf.server - 1);
    ASSERT_EQ(QORVNtpSetConfig(&conf), 0);
}

void addAlice() {
    ASSERT_TRUE(standin::putUser({.name = "alice"}));
}

struct Change {
    const char* what;
    std::function<void()> setUp;
    std::function<bool()> change;
    std::function<std::string()> state;
};

const Change kChanges[] = {
    {"a user added", addAlice, [] { return standin::putUser({.name = "bob"}); }, accounts},
    {"a user renamed", addAlice,
     [] {
         auto user = standin::findUser("alice");
         user->name = "alicia";
         return standin::putUser(*user);
     },
     accounts},
    {"a group removed",
     [] {
         addAlice();
         ASSERT_TRUE(standin::putGroup({.name = "staff", .members = {"alice"}}));
     },
     [] { return standin::removeGroup("staff"); }, accounts},
    {"a time server set, in a key file and two settings", [] { setTime("old.example", 0); },
     [] {
         setTime("new.example", 1);
         return true;
     },
     timeService},
    {"a shared folder renamed", [] { makeShare("docs"); }, [] { return QORVShareRename("docs", "papers") == 0; },
     shares},
};

// The state that the change leaves when nothing goes wrong, beside the one before it.
std::pair<std::string, std::string> cleanRun(const Change& change) {
    becomeFactoryAppliance();
    change.setUp();
    const std::string before = change.state();
    EXPECT_TRUE(change.change()) << change.what;
    return {before, change.state()};
}

TEST_F(Stores, AChangeKilledMidwayIsFinishedBeforeAnyoneReads) {
    for (const Change& change : kChanges) {
        const auto [before, after] = cleanRun(change);
        ASSERT_NE(before, after) << change.what;

        becomeFactoryAppliance();
        change.setUp();
        standin::holdCall(kHeldStep);
        const pid_t child = fork();
        if (child == 0) {
            change.change();
            _exit(0);
        }
        ASSERT_TRUE(eventually([] { return !callsOf({kHeldStep}).empty(); })) << change.what;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        releaseCall(kHeldStep);
        EXPECT_EQ(change.state(), after) << change.what;
    }
}

// Each level leaves room for some of the files of the change: it is made whole, or not at all, and once there is room
// again the same change gives what it gives on a roomy disk. The first run, on a disk with room, gives that state.
TEST_F(Stores, AFullDiskLeavesTheStateBeforeTheChange) {
    const Change& addBob = kChanges[0];
    std::string after;
    for (const int pagesLeft : {-1, 0, 1, 2, 3, 4}) {
        becomeFactoryAppliance();
        const SmallDisk disk("/var/lib/standin/accounts", 256);
        addBob.setUp();
        const std::string before = addBob.state();
        if (pagesLeft >= 0) {
            disk.fill(pagesLeft * 4096);
        }
        const bool isAdded = addBob.change();
        if (pagesLeft < 0) {
            ASSERT_TRUE(isAdded);
            after = addBob.state();
            continue;
        }
        EXPECT_EQ(addBob.state(), isAdded ? after : before) << pagesLeft;
        ASSERT_EQ(unlink("/var/lib/standin/accounts/filler"), 0);
        EXPECT_TRUE(isAdded || addBob.change()) << pagesLeft;
        EXPECT_EQ(addBob.state(), after) << pagesLeft;
    }
}

}  // namespace
