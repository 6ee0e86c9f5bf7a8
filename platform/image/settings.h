// For seeds whose settings are keys of the system settings, or lie behind a web API.
#pragma once

#include <initializer_list>
#include <utility>

#include <qorv/keyfile.h>
#include <qorv/user.h>
#include <qorv/webapi.h>
#include <standin/files.h>

#include "seed.h"

namespace image {

inline void setSystemKeys(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    for (const auto& [key, value] : pairs) {
        must(BRIKCINFOSetKeyValue(key, value));
    }
}

inline void setThroughWebApi(const char* api, int version, const char* json) {
    Json::Value answer;
    QORV::APIRunner::Exec(answer, api, version, "set", standin::parseJson(json), kAdminName);
    must(answer["success"].asBool());
}

}  // namespace image
