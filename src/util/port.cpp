#include "util/port.h"

#include <algorithm>
#include <cerrno>

#include "util/log.h"
#include "util/strings.h"

using namespace confbkp;

int ConfbkpPortSet(const char* szDisplayEng, const char* szServiceKey, unsigned p1, unsigned p2,
                   ConfbkpPortRange** ppPortHead) try {
    if (!checkArgument(szDisplayEng, "NULL != szDisplayEng") || !checkArgument(szServiceKey, "NULL != szServiceKey") ||
        !checkArgument(ppPortHead, "NULL != ppPortHead")) {
        return -1;
    }
    PortRanges node(static_cast<ConfbkpPortRange*>(std::calloc(1, sizeof(ConfbkpPortRange))));
    if (!node) {
        LOG_ERROR("calloc() failed, err=[%d/%m]", errno);
        return -1;
    }
    assignText(node->szServiceKey, szServiceKey);
    assignText(node->szDisplayEng, szDisplayEng);
    node->lower = std::min(p1, p2);
    node->upper = std::max(p1, p2);

    ConfbkpPortRange** end = ppPortHead;
    while (*end) {
        end = &(*end)->pNext;
    }
    *end = node.release();
    return 0;
} catch (...) {
    return failOnException(-1);
}

void confbkp::freePortRanges(ConfbkpPortRange* head) {
    while (head) {
        releaseText(head->szServiceKey);
        releaseText(head->szDisplayEng);
        std::free(std::exchange(head, head->pNext));
    }
}
