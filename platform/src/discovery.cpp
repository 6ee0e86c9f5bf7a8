#include <unistd.h>

#include <span>

#include <qorv/discovery.h>
#include <standin/call.h>
#include <standin/discovery.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kTimeMachine[] = "discovery.time_machine";
constexpr char kReflinkCopy[] = "file.reflink_copy";

std::span<char*> sharesOf(const QORVSDTimeMachine& conf) {
    return conf.shares ? std::span(conf.shares->pszItem, conf.shares->nItem) : std::span<char*>();
}

void setFlag(QORVSDTimeMachine& conf, int flag, bool on) {
    conf.flags = on ? conf.flags | flag : conf.flags & ~flag;
}

}  // namespace

int QORVSDTimeMachineInit(QORVSDTimeMachine* conf) {
    PLATFORM_CALL(-1);
    *conf = {.shares = BRIKCSzListAlloc(0)};
    return conf->shares ? 0 : -1;
}

void QORVSDTimeMachineFree(QORVSDTimeMachine* conf) {
    BRIKCSzListFree(conf->shares);
    *conf = {};
}

void QORVSDTimeMachineEnableAFP(QORVSDTimeMachine* conf, int on) {
    setFlag(*conf, kTimeMachineOverAfp, on);
}

void QORVSDTimeMachineEnableSMB(QORVSDTimeMachine* conf, int on) {
    setFlag(*conf, kTimeMachineOverSmb, on);
}

int QORVSDTimeMachineAppendShare(QORVSDTimeMachine* conf, const char* share) {
    PLATFORM_CALL(-1, share);
    return BRIKCSzListCaseFind(conf->shares, share) >= 0 || BRIKCSzListPush(&conf->shares, share) >= 0 ? 0 : -1;
}

int QORVSDTimeMachineGet(QORVSDTimeMachine* conf) {
    PLATFORM_CALL(-1);
    const Json::Value stored = kSettings.get(kTimeMachine);
    if (!stored.isObject()) {
        return fail(kErrNotFound);
    }
    conf->flags = stored["flags"].asInt();
    for (const Json::Value& share : stored["shares"]) {
        if (QORVSDTimeMachineAppendShare(conf, share.asCString()) < 0) {
            return -1;
        }
    }
    return 0;
}

int QORVSDTimeMachineSet(QORVSDTimeMachine conf) {
    PLATFORM_CALL(-1, conf.flags);
    Json::Value stored;
    stored["flags"] = conf.flags;
    for (const char* share : sharesOf(conf)) {
        stored["shares"].append(share);
    }
    return setSetting(kTimeMachine, stored);
}

int QORVSDTimeMachineCreateAvahiConf(QORVSDTimeMachine conf) {
    PLATFORM_CALL(-1);
    std::string content;
    for (const char* share : sharesOf(conf)) {
        content += toText(share) + '\n';
    }
    return writeFile(kTimeMachineAnnouncement, content) ? 0 : -1;
}

int QORVSDTimeMachineDeleteAvahiConf() {
    PLATFORM_CALL(-1);
    return unlink(kTimeMachineAnnouncement) == 0 || errno == ENOENT ? 0 : fail(kErrIo);
}

int QORVFileCopyReflinkIsEnabled() {
    PLATFORM_CALL(-1);
    return kSettings.get(kReflinkCopy).asInt();
}

int QORVFileCopyReflinkEnable(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kReflinkCopy, on);
}
