// A platform record kept as one plain setting, an object of its members.
#pragma once

#include <cstring>
#include <span>
#include <type_traits>

#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>

namespace standin {

/// An int or a text array of a record, and the name under which it is stored.
struct Member {
    const char* name;
    size_t offset;
    size_t textSize;  ///< 0 for an int.
};

#define RECORD_MEMBER(Record, member)                                                \
    standin::Member {                                                                \
#member, offsetof(Record, member), std::extent_v < decltype(Record::member)> \
    }

/// Fills the listed members and leaves the others. 0, or -1 with the platform error set.
inline int getRecord(const char* setting, std::span<const Member> members, void* record) {
    const Json::Value stored = kSettings.get(setting);
    if (!stored.isObject()) {
        return fail(kErrNotFound);
    }
    for (const auto& [name, offset, textSize] : members) {
        char* place = static_cast<char*>(record) + offset;
        if (textSize > 0) {
            copyOut(stored[name].asString(), place, textSize);
        } else {
            const int number = stored[name].asInt();
            std::memcpy(place, &number, sizeof number);
        }
    }
    return 0;
}

inline int setRecord(const char* setting, std::span<const Member> members, const void* record) {
    Json::Value stored;
    for (const auto& [name, offset, textSize] : members) {
        const char* place = static_cast<const char*>(record) + offset;
        if (textSize > 0) {
            stored[name] = std::string(place, strnlen(place, textSize - 1));
        } else {
            int number = 0;
            std::memcpy(&number, place, sizeof number);
            stored[name] = number;
        }
    }
    return setSetting(setting, stored);
}

}  // namespace standin
