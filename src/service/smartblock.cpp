#include <algorithm>
#include <array>
#include <cctype>

#include <qorv/login_block.h>

#include <qorvconf-backup/service/router_utils.h>
#include <qorvconf-backup/service/smartblock.h>

#include "settings/settings_record.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr char kTable[] = "confbkp_smartblock_table";
constexpr int kTableVersion = 1;
constexpr char kKeyPrefix[] = "SmartBlock_";

enum Index {
    kEnabled,
    kUntrustedTries,
    kUntrustedMinutes,
    kUntrustedLock,
    kTrustedTries,
    kTrustedMinutes,
    kTrustedLock
};

using Values = std::array<unsigned, kSmartBlockValueCount>;
using StoredValues = std::array<std::optional<unsigned>, kSmartBlockValueCount>;
using Library = Owned<SmartBlockHandle, SmartBlockFinalize>;

Library openLibrary() {
    Library library;
    SmartBlockInitialize(outPtr(library));
    return library;
}

bool readLiveValues(const Library& library, Values& values) {
    if (SmartBlockConfigGetAll(library.get(), values.data()) != 0) {
        LOG_ERROR("SmartBlock get config failed");
        return false;
    }
    return true;
}

bool takeRow(const Row& row, StoredValues& values) {
    const char* key = row["key"];
    const char* value = row["value"];
    if (!key || !value) {
        LOG_ERROR("Got a bad key %s & value %s", key ? key : "(null)", value ? value : "(null)");
        return false;
    }
    const std::string_view prefix = kKeyPrefix;
    const char* digits = key + prefix.size();
    // The index is read as the platform reads a number, except that a key without one is no key of this table.
    if (!std::string_view(key).starts_with(prefix) || !std::isdigit(static_cast<unsigned char>(*digits))) {
        LOG_ERROR("Got a bad key %s", key);
        return false;
    }
    const long long index = storedNumber(digits, key);
    if (index >= static_cast<long long>(values.size())) {
        LOG_ERROR("Key is too large for Smart Block config: %lld", index);
        return false;
    }
    values[index] = static_cast<unsigned>(storedNumber(value, key));
    return true;
}

// Older backups have no such table, which only a strict query takes for an error.
ConfListResult ConfbkpSmartBlockQuery(_tag_qorv_confbkp* h, StoredValues& values, bool isStrict) {
    if (!h) {
        LOG_ERROR("Bad Parameter");
        return kListError;
    }
    const Sql select("SELECT * FROM '%q' WHERE key LIKE '%q%%';", kTable, kKeyPrefix);
    const auto rows = tryQuery(h, select);
    if (!rows && isStrict) {
        LOG_ERROR("Cannot query database, SQL command=[%s].", select.c_str());
        return kListError;
    }
    if (!rows) {
        LOG_TRACE("Cannot query database, smart block not supported.");
        return kListAbsent;
    }
    if (rows->empty()) {
        return kListAbsent;
    }
    if (QORVConfbkpCheckVersion(h, kTable, kTableVersion, "smartblock") < 0) {
        LOG_ERROR("Version not match!");
        return kListError;
    }
    return std::ranges::all_of(*rows, [&](const Row& row) { return takeRow(row, values); }) ? kListPresent : kListError;
}

ConfListResult queryAndReport(_tag_qorv_confbkp* h, StoredValues& values, bool isStrict) {
    const ConfListResult found = ConfbkpSmartBlockQuery(h, values, isStrict);
    if (found == kListError) {
        LOG_ERROR("ConfbkpSmartBlockQuery() failed");
    }
    return found;
}

bool applyToSystem(const StoredValues& stored) {
    const Library library = openLibrary();
    Values values{};
    // The live values only fill gaps, so a complete backup also mends a store that cannot be read.
    const bool isComplete = std::ranges::all_of(stored, [](const auto& value) { return value.has_value(); });
    if (!isComplete && !readLiveValues(library, values)) {
        return false;
    }
    for (size_t index = 0; index < values.size(); ++index) {
        values[index] = stored[index].value_or(values[index]);
    }
    if (SmartBlockConfigSetAll(library.get(), values.data()) != 0) {
        LOG_ERROR("Failed to set smart block config.");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpSmartBlockExport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad Parameter");
        return -1;
    }
    Values values{};
    if (!readLiveValues(openLibrary(), values)) {
        return -1;
    }
    if (QORVConfbkpSetVersion(h, kTable, kTableVersion) < 0) {
        LOG_ERROR("SmartBlock set version failed");
        return -1;
    }
    SettingBatch batch(kTable);
    for (size_t index = 0; index < values.size(); ++index) {
        // The blank is part of the stored form.
        batch.add(kKeyPrefix + std::to_string(index), ' ' + std::to_string(values[index]));
    }
    return batch.write(h) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpSmartBlockImport(_tag_qorv_confbkp* h) try {
    StoredValues stored;
    if (const ConfListResult found = queryAndReport(h, stored, true); found != kListPresent) {
        return found == kListAbsent ? 0 : -1;
    }
    return applyToSystem(stored) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

ConfListResult QORVConfbkpSmartBlockList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    StoredValues stored;
    if (const ConfListResult found = queryAndReport(h, stored, false); found != kListPresent) {
        return found;
    }
    const bool isOn = stored[kEnabled] == 1U;
    node.appendOnOff("smartblock:smartblock_enable", isOn);
    if (isOn) {
        const auto append = [&](const char* label, Index index) { node.appendLong(label, stored[index].value_or(0)); };
        node.appendStr("smartblock:fieldset_untrust_title", "");
        append("smartblock:smartblock_try", kUntrustedTries);
        append("smartblock:smartblock_minute", kUntrustedMinutes);
        append("smartblock:smartblock_untrust_lock_minute", kUntrustedLock);
        node.appendStr("smartblock:fieldset_trust_title", "");
        append("smartblock:smartblock_try", kTrustedTries);
        append("smartblock:smartblock_minute", kTrustedMinutes);
        append("smartblock:smartblock_trust_lock_minute", kTrustedLock);
    }
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
