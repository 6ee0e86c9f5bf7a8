/*
 * Decides whether the ports a backup would restore clash with ports already held. The ranges of
 * the chosen services are collected in one list, exported as text for BRIKIsPortConflict(), and
 * compared again with its answer to report both sides of each clash. A result of 0 lets the
 * restore go on, while -1 stands for a conflict or a check that could not be made, and the code in
 * the status separates an unusable backup from a conflict.
 */
#include <set>

#include <qorv/ports.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/import.h>
#include <qorvconf-backup/service/ftp.h>
#include <qorvconf-backup/service/netbkp.h>
#include <qorvconf-backup/service/terminal.h>

#include "util/port.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr uint32_t kEventPortConflict = 0x12100124;

struct PortGetter {
    const char* service;
    const char* name;
    int (*get)(_tag_qorv_confbkp*, ConfbkpPortRange**);
};

constexpr PortGetter kPortGetters[] = {
    {"ftp", "QORVConfbkpFTPPortGet", QORVConfbkpFTPPortGet},
    {"netbkp", "QORVConfbkpNetBkpPortGet", QORVConfbkpNetBkpPortGet},
    {"terminal", "QORVConfbkpSSHPortGet", QORVConfbkpSSHPortGet},
};

// Ports that cannot be read could be any: the restore of that service could take another's.
std::optional<PortRanges> collectRanges(_tag_qorv_confbkp* h) {
    PortRanges ranges;
    for (const PortGetter& getter : kPortGetters) {
        // The getter runs only for a service being restored, so unreadable ports of one that was
        // not chosen do not stop the others.
        if (ConfBkpIsRstService(h, getter.service) && getter.get(h, outPtr(ranges)) < 0) {
            LOG_ERROR("%s() failed", getter.name);
            return std::nullopt;
        }
    }
    return ranges;
}

CString exportRanges(const ConfbkpPortRange* ranges) {
    const Owned<BRIKPortRangeSet, BRIKPortRangeDestory> set(BRIKPortRangeCreate());
    if (!set) {
        LOG_ERROR("Failed to BRIKPortRangeCreate()");
        return nullptr;
    }
    for (const auto* range = ranges; range; range = range->pNext) {
        // The last member is false for a single port, such as 5000 to 5000, and true for a span,
        // such as 5000 to 5010.
        const BRIKPortRange ports{range->lower, range->upper, range->lower != range->upper};
        if (BRIKPortRangeAdd(set.get(), &ports) < 0) {
            LOG_ERROR("Failed to BRIKPortRangeAdd().");
            return nullptr;
        }
    }
    CString exported(BRIKPortRangeExport(set.get()));
    if (!exported) {
        LOG_ERROR("Failed to BRIKPortRangeExport().");
    }
    return exported;
}

std::string serviceKeys(const ConfbkpPortRange* ranges) {
    // The set drops repeats, since one service may own several ranges: keys b, a, b give "a,b".
    std::set<std::string> keys;
    for (const auto* range = ranges; range; range = range->pNext) {
        keys.insert(range->szServiceKey);
    }
    return join({keys.begin(), keys.end()}, ",");
}

std::string PortRangeText(unsigned lower, unsigned upper) {
    return lower == upper ? std::to_string(lower) : std::to_string(lower) + " to " + std::to_string(upper);
}

void reportConflict(const ConfbkpPortRange* ranges, const QORVServicePorts& held) {
    for (const auto* range = ranges; range && held.lower <= held.upper; range = range->pNext) {
        // Two closed ranges overlap when each begins no later than the other ends: 5000-5010 meets
        // 5010-5020 at 5010, while 5000-5009 does not. Only the first overlap is reported for each
        // held range; an inverted held range, or one with no match, falls through to the log.
        if (range->lower <= held.upper && range->upper >= held.lower) {
            raiseEvent({EventLevel::Error, kEventPortConflict, range->szDisplayEng,
                        PortRangeText(range->lower, range->upper), PortRangeText(held.lower, held.upper)});
            return;
        }
    }
    LOG_ERROR("Failed to log port conflict [%u][%u]", held.lower, held.upper);
}

}  // namespace

int ConfbkpIsPortConflict(_tag_qorv_confbkp* h, RestoreStatus& status) try {
    if (!h) {
        LOG_ERROR("Bad parameter.");
        return -1;
    }
    const auto ranges = collectRanges(h);
    if (!ranges) {
        status.errSet(RestoreStatus::kUnusableBackup, true);
        return -1;
    }
    // With no ranges there is nothing to compare, and no error code is set.
    if (!*ranges) {
        return 0;
    }
    // A check that cannot be made refuses the restore as a conflict does: either could give away a port in use.
    const CString ports = exportRanges(ranges->get());
    if (!ports) {
        status.errSet(RestoreStatus::kPortConflict, true);
        return -1;
    }
    // The array has the full kProtocolSize with its tail zeroed, and sizeof passes on that size
    // rather than the length of the text.
    const char protocol[kProtocolSize] = "tcp";
    Owned<QORVServicePorts, QORVServiceConfPortsFree> conflicts;
    const int answer = BRIKIsPortConflict(serviceKeys(ranges->get()).c_str(), ports.get(), protocol, sizeof protocol,
                                          outPtr(conflicts));
    if (answer < 0) {
        LOG_PLATFORM_ERROR("BRIKIsPortConflict() failed");
        status.errSet(RestoreStatus::kPortConflict, true);
        return -1;
    }
    if (answer != 1) {
        return 0;
    }
    // Set before the details are looked up, so the restore is refused even if no range can be
    // matched to the conflict.
    status.errSet(RestoreStatus::kPortConflict, true);
    for (const auto* held = conflicts.get(); held; held = held->pNext) {
        reportConflict(ranges->get(), *held);
    }
    return -1;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
