#pragma once

#include <map>
#include <string>

#include <qorv/strings.h>

struct BRIKSZHASH {
    std::map<std::string, std::string, std::less<>> pairs;
};
