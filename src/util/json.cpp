#include "util/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include "util/file.h"

namespace confbkp {

std::string toString(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

std::optional<Json::Value> fromString(std::string_view text) try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) {
        return std::nullopt;
    }
    return value;
} catch (const Json::Exception&) {  // Nested too deeply.
    return std::nullopt;
}

std::optional<Json::Value> fromFile(const std::string& path) {
    const auto text = readFile(path);
    return text ? fromString(*text) : std::nullopt;
}

bool toFile(const Json::Value& value, const std::string& path, mode_t newMode) {
    return replaceFile(path, toString(value), newMode);
}

}  // namespace confbkp
