// Writes the record stream of the backup formats 1 and 2.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/appliance.h"

// Big-endian, and only the low 32 bits are kept: 1026 gives the bytes 00 00 04 02, and -1 gives FF
// FF FF FF.
inline std::string word(int64_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
            static_cast<char>(bits)};
}

// Type 2, length 4, then the number: 12 bytes in all.
inline std::string numberValue(int64_t value) {
    return word(2) + word(4) + word(value);
}

// The length counts the closing NUL, so "ab" is written as 1, 3, 'a', 'b', 0, which makes 11
// bytes.
inline std::string textValue(const std::string& text) {
    return word(1) + word(std::ssize(text) + 1) + text + '\0';
}

// The length covers the body alone, not the three words in front of it.
inline std::string record(long id, int version, const std::string& body) {
    return word(id) + word(version) + word(std::ssize(body)) + body;
}

inline std::string streamOf(const std::string& records) {
    return "QORV" + word(1) + word(0) + records;
}

struct OldUser {
    std::string name;
    long privileges = -1;
    long expiryDay = -1;
};

struct OldGroup {
    std::string name;
    gid_t gid;
    Texts members;
};

// The fields depend on the version: the last number appears from version 3 on, and the privileges
// from version 7 on, between the expiry day and the mail address. A body must therefore go into a
// record of the same version.
inline std::string usersBody(int version, const std::vector<OldUser>& users) {
    std::string body = numberValue(std::ssize(users));
    for (const OldUser& user : users) {
        body += textValue(user.name) + textValue("hash-" + user.name) + textValue("restored") + textValue("LM") +
                textValue("NT") + numberValue(user.expiryDay) + (version > 6 ? numberValue(user.privileges) : "") +
                textValue("restored@example.com") + (version > 2 ? numberValue(1) : "");
    }
    return body;
}

// Each group states its number of members just before them, so a group without members ends with a
// 0.
inline std::string groupsBody(const std::vector<OldGroup>& groups) {
    std::string body = numberValue(std::ssize(groups));
    for (const OldGroup& group : groups) {
        body += numberValue(0) + textValue(group.name) + numberValue(group.gid) + textValue("restored") +
                numberValue(std::ssize(group.members));
        for (const std::string& member : group.members) {
            body += textValue(member);
        }
    }
    return body;
}

/// A new folder that holds these bytes as its "configbackup.kfg".
inline std::string folderWithStream(const std::string& bytes) {
    std::string folder = newFolder();
    writeFile(folder + "/configbackup.kfg", bytes);
    return folder;
}
