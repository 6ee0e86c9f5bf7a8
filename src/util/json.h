// JSON values to and from compact text. Bytes outside ASCII pass unchanged both ways.
#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace confbkp {

std::string toString(const Json::Value& value);
/// Nothing for a text that is not one whole JSON value.
std::optional<Json::Value> fromString(std::string_view text);

std::optional<Json::Value> fromFile(const std::string& path);
/// Replaces the file whole or not at all.
[[nodiscard]] bool toFile(const Json::Value& value, const std::string& path, mode_t newMode);

}  // namespace confbkp
