#include "group/group_set.h"

#include <algorithm>

#include "account/here.h"

namespace confbkp {

// Delegates, so that the destructor runs when an allocation fails.
GroupSet::GroupSet(size_t size) : GroupSet() {
    records = allocate<ConfbkpGroupConf*>(size);
    count = static_cast<int>(size);
    std::ranges::generate(*this, [] { return allocate<ConfbkpGroupConf>(); });
}

GroupSet::~GroupSet() {
    std::ranges::for_each(*this, QORVConfbkpGroupDestory);
    freeMemory(records);
}

void GroupSet::handOver(ConfbkpGroupConf*** toRecords, int* toCount) {
    *toRecords = std::exchange(records, nullptr);
    *toCount = std::exchange(count, 0);
}

bool readStreamGroups(_tag_qorv_confbkp* h, GroupSet& groups, Where where) {
    if (ConfGroupAllocV1(h, &groups.records, &groups.count) < 0) {
        LOG_ERROR_AT(where, "ConfGroupAllocV1() failed");
        return false;
    }
    return true;
}

void removeGroups(ConfbkpGroupConf** records, int& count, const std::vector<bool>& isRemoved) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        ConfbkpGroupConf* record = std::exchange(records[i], nullptr);
        if (isRemoved[i]) {
            QORVConfbkpGroupDestory(record);
        } else {
            records[kept++] = record;
        }
    }
    count = kept;
}

void replaceMembers(ConfbkpGroupConf& group, StringList members) {
    BRIKCSzListFree(std::exchange(group.members, members.release()));
}

bool dropSystemMembers(_tag_qorv_confbkp* h, ConfbkpGroupConf& group, Where where) {
    const std::string would = std::string("made a member of the group [") + group.name + "]";
    StringList members(where);
    for (const char* member : itemsOf(group.members)) {
        const auto isSystem = accountsHere(*h).isSystem(kUsers, member, would.c_str(), where);
        if (isSystem.isUnknown()) {
            return false;
        }
        if (isSystem.isAbsent()) {
            members.push(member, where);
        }
    }
    replaceMembers(group, std::move(members));
    return true;
}

bool writeGroup(const QORVGROUP* local, ConfbkpGroupConf& group, Where where) {
    if (QorvGroupSetByConf(local ? local->name : nullptr, &group) < 0) {
        LOG_ERROR_AT(where, "QorvGroupSetByConf() failed, name=[%s]", group.name);
        return false;
    }
    return true;
}

bool GroupCapacity::read(Where where) {
    _remaining = IMCIGroupGetLimit();
    if (_remaining < 0) {
        LOG_ERROR_AT(where, "Fail to get group limit!");
    }
    return _remaining >= 0;
}

bool GroupCapacity::take(const char* name, Where where) {
    constexpr uint32_t kEventNoRoomForGroup = 0x12100053;
    if (--_remaining < 0) {
        LOG_ERROR_AT(where, "while group[%s] importing, count exceed [%d]", name, _remaining);
        raiseEvent({EventLevel::Error, kEventNoRoomForGroup, name}, where);
    }
    return _remaining >= 0;
}

}  // namespace confbkp
