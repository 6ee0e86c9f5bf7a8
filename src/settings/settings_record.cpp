#include "settings/settings_record.h"

#include <boost/algorithm/hex.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "util/strings.h"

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
        const char* value = row["value"];
        if (key && value) {
            settings.push_back({key, value});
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

std::optional<long long> storedNumber(const char* text) {
    std::string_view rest = orEmpty(text);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t\n\v\f\r"), rest.size()));
    if (rest.starts_with('-') || rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (!rest.empty() && isDigit(rest.front()) && !std::ranges::all_of(rest, isDigit)) {
        return std::nullopt;
    }
    return leadingNumber(text);
}

std::optional<int> storedInt(const char* text) {
    const auto number = storedNumber(text);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<long long>(*number, INT_MIN, INT_MAX));
}

bool SettingField::assign(const std::string& value) const {
    if (auto* const* number = std::get_if<int*>(&_field)) {
        const auto parsed = storedInt(value.c_str());
        if (!parsed) {
            return false;
        }
        **number = *parsed;
    } else if (auto* const* text = std::get_if<char**>(&_field)) {
        assignText(**text, value);
    } else {
        assignText(std::get<std::span<char>>(_field), value);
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
