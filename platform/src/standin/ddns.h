// The DDNS records: one section each of kDdnsFile.
#pragma once

#include <string>
#include <vector>

namespace standin {

/// The names of the enabled records in which the key has this value.
std::vector<std::string> enabledDdnsRecords(const char* key, const std::string& value);

}  // namespace standin
