#include "settings/settings_record.h"

#include <boost/algorithm/hex.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "util/strings.h"
#include "util/text_limit.h"

namespace confbkp {

std::optional<std::vector<StoredSetting>> loadSettings(_tag_qorv_confbkp* h, const char* prefix,
                                                       const SettingSource& source, Where where) {
    const auto rows = query(h, Sql("SELECT * FROM '%q' WHERE key LIKE '%q%%';", source.table, prefix), where);
    return rows ? settingsIn(*rows, source, where) : std::nullopt;
}

std::optional<std::vector<StoredSetting>> settingsIn(const Rows& rows, const SettingSource& source, Where where) {
    std::vector<StoredSetting> settings;
    for (const Row& row : rows) {
        const char* key = row["key"];
        const auto value = row.whole("value");
        if (key && value && value->find('\0') != std::string_view::npos &&
            std::ranges::none_of(source.wholeFileKeys,
                                 [key](const char* file) { return std::strcmp(file, key) == 0; })) {
            LOG_ERROR_AT(where, "The value of %s[%s] holds a NUL byte", source.table, key);
            return std::nullopt;
        }
        if (key && value) {
            settings.push_back({key, std::string(*value)});
            continue;
        }
        if (source.badRowMessage) {
            LOG_ERROR_AT(where, "%s", source.badRowMessage);
        } else {
            LOG_ERROR_AT(where, "Got a bad key %s & value %s", key ? key : "(null)", value ? kHidden : "(null)");
        }
        return std::nullopt;
    }
    return settings;
}

void SettingBatch::add(const std::string& key, long long number) {
    add(key, std::to_string(number));
}

void SettingBatch::add(const std::string& key, const std::string& text) {
    // sqlite's printf takes C strings, which would end the value at its first NUL byte.
    if (text.find('\0') != std::string::npos) {
        _statements.add("insert into %q values('%q',CAST(X'%s' AS TEXT))", _table, key, boost::algorithm::hex(text));
        return;
    }
    _statements.add("insert into %q values('%q','%q')", _table, key, text);
}

bool writeRows(_tag_qorv_confbkp* h, const SettingBatch& batch, Where where) {
    if (!batch.write(h)) {
        LOG_ERROR_AT(where, "Fail to write into db");
        return false;
    }
    return true;
}

bool SettingField::assign(const std::string& value, const char* key, Where where) const {
    if (auto* const* number = std::get_if<int*>(&_field)) {
        **number = storedInt(value.c_str(), key, where);
    } else if (auto* const* text = std::get_if<char**>(&_field)) {
        assignText(**text, value);
    } else {
        // The buffer is what the platform holds: a longer value would be stored cut short.
        const auto buffer = std::get<std::span<char>>(_field);
        if (!fitsLimit(value, buffer.size() - 1, (std::string("value of ") + key).c_str(), where)) {
            return false;
        }
        assignText(buffer, value);
    }
    return true;
}

void SettingField::addTo(SettingBatch& batch, const char* key) const {
    if (auto* const* number = std::get_if<int*>(&_field)) {
        batch.add(key, **number);
    } else if (auto* const* text = std::get_if<char**>(&_field)) {
        batch.add(key, orEmpty(**text));
    } else {
        const auto buffer = std::get<std::span<char>>(_field);
        batch.add(key, std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
    }
}

void SettingField::release() const {
    if (auto* const* text = std::get_if<char**>(&_field)) {
        releaseText(**text);
    }
}

}  // namespace confbkp
