#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include <qorv/ports.h>
#include <standin/call.h>
#include <standin/control.h>
#include <standin/files.h>
#include <standin/ports.h>
#include <standin/store.h>

using namespace standin;

struct BRIKPortRangeSet {
    std::string text;
};

namespace {

// Each service's ports, in the form of an exported set.
constexpr Table kTcpPorts{"ports"};

void appendRange(std::string& ports, const BRIKPortRange& range) {
    ports += (ports.empty() ? "" : ",") + std::to_string(range.lower);
    if (range.isRange) {
        ports += ':' + std::to_string(range.upper);
    }
}

std::vector<BRIKPortRange> parseRanges(std::string_view ports) {
    std::vector<BRIKPortRange> ranges;
    for (const std::string& range : split(ports, ",")) {
        const auto portAt = [&](size_t at) { return static_cast<unsigned>(std::strtoul(&range[at], nullptr, 10)); };
        ranges.push_back({portAt(0), portAt(range.find(':') + 1)});
    }
    return ranges;
}

}  // namespace

BRIKPortRangeSet* BRIKPortRangeCreate() {
    PLATFORM_CALL(nullptr);
    return new BRIKPortRangeSet;
}

void BRIKPortRangeDestory(BRIKPortRangeSet* set) {
    delete set;
}

int BRIKPortRangeAdd(BRIKPortRangeSet* set, const BRIKPortRange* range) {
    PLATFORM_CALL(-1, range->lower, range->upper);
    if (range->lower > range->upper) {
        return fail(kErrBadArgument);
    }
    appendRange(set->text, *range);
    return 0;
}

char* BRIKPortRangeExport(const BRIKPortRangeSet* set) {
    PLATFORM_CALL(nullptr);
    return copyOf(set->text);
}

int BRIKIsPortConflict(const char* ownServices, const char* ports, const char* protocol, size_t /*protocolSize*/,
                       QORVServicePorts** conflicts) {
    PLATFORM_CALL(-1, ownServices, ports, protocol);
    if (std::string_view(protocol) != "tcp") {
        return fail(kErrNotSupported);
    }
    const std::vector<std::string> own = split(ownServices, ",");
    const std::vector<BRIKPortRange> wanted = parseRanges(ports);
    *conflicts = nullptr;
    QORVServicePorts** tail = conflicts;
    for (const std::string& service : kTcpPorts.keys()) {
        if (std::ranges::find(own, service) != own.end()) {
            continue;
        }
        for (const BRIKPortRange& held : parseRanges(kTcpPorts.get(service).asString())) {
            const auto overlaps = [&](const auto& range) {
                return range.lower <= held.upper && range.upper >= held.lower;
            };
            if (std::ranges::any_of(wanted, overlaps)) {
                *tail = new QORVServicePorts{held.lower, held.upper};
                tail = &(*tail)->pNext;
            }
        }
    }
    return *conflicts != nullptr;
}

void QORVServiceConfPortsFree(QORVServicePorts* conflicts) {
    while (conflicts) {
        delete std::exchange(conflicts, conflicts->pNext);
    }
}

int QORVNetGetPortUsedInRange(int* ports, int* count, int low, int high, int kind) {
    PLATFORM_CALL(-1, low, high);
    if (kind != kTcpPortsInUse || !isPort(low) || !isPort(high)) {
        return fail(kErrBadArgument);
    }
    std::set<int> used;
    for (const std::string& service : kTcpPorts.keys()) {
        for (const BRIKPortRange& held : parseRanges(kTcpPorts.get(service).asString())) {
            const int last = std::min(high, static_cast<int>(held.upper));
            for (int port = std::max(low, static_cast<int>(held.lower)); port <= last; ++port) {
                used.insert(port);
            }
        }
    }
    const int found = static_cast<int>(used.size());
    std::copy_n(used.begin(), std::min(found, *count), ports);
    *count = found;
    return 0;
}

bool standin::isPort(int number) {
    return number >= 0 && number <= UINT16_MAX;
}

void standin::releasePorts(const std::string& service) {
    kTcpPorts.erase(service);
}

void standin::claimPorts(const std::string& service, unsigned lower, unsigned upper) {
    std::string ports = kTcpPorts.get(service).asString();
    appendRange(ports, {lower, upper, lower != upper});
    kTcpPorts.put(service, ports);
}
