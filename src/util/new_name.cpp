#include <algorithm>
#include <climits>
#include <cstring>

#include <qorvconf-backup/utility.h>

#include "util/log.h"
#include "util/strings.h"

using namespace confbkp;

char* QORVConfbkpNewNameGet(const char* oldName, size_t maxBytes, size_t maxChars, BRIKSZLIST* listA,
                            BRIKSZLIST* listB) try {
    if (!checkArgument(oldName, "NULL != szOldName")) {
        return nullptr;
    }
    // The suffix is ASCII, so the name may gain one byte for each character that it may gain.
    const size_t limit = std::min(maxBytes, std::strlen(oldName) + maxChars - BRIKCUnicodeUTF8StrCountChar(oldName));
    long i = 1;
    for (; i < INT_MAX; ++i) {
        const std::string candidate = oldName + ('_' + std::to_string(i));
        if (candidate.size() > limit) {
            break;
        }
        if (BRIKCSzListCaseFind(listA, candidate.c_str()) < 0 && BRIKCSzListCaseFind(listB, candidate.c_str()) < 0) {
            return strdup(candidate.c_str());
        }
    }
    LOG_ERROR("Fail to get a new name, szOldName=[%s], i=[%ld]", oldName, i);
    return nullptr;
} catch (...) {
    return failOnException(nullptr);
}
