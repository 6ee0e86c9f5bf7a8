/*
 * Replaces texts that a C caller holds, either with a plain copy or with a separated list whose
 * items a callback has mapped. Both entry points check their pointers first and turn an exception
 * into their failure value.
 */
#include <qorvconf-backup/utility.h>

#include "util/log.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

using Mapper = int (*)(_tag_qorv_confbkp*, BRIKSZLIST*, BRIKSZLIST**);

std::optional<std::string> mapItems(Mapper mapper, _tag_qorv_confbkp* h, const char* separator, const char* text) try {
    StringList items;
    StringList mapped;
    if (BRIKCStrSep(text, separator, items.out()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCStrSep() failed");
        return std::nullopt;
    }
    if (mapper(h, items.get(), mapped.out()) < 0) {
        LOG_ERROR("funcTrans() failed");
        return std::nullopt;
    }
    return join({mapped.begin(), mapped.end()}, separator);
} catch (...) {
    return failOnException(std::nullopt);
}

}  // namespace

int ConfbkpStrSepTrans(Mapper funcTrans, _tag_qorv_confbkp* h, const char* sep, char** pszList) try {
    if (!checkArgument(funcTrans, "NULL != funcTrans") || !checkArgument(h, "NULL != pConfBkp") ||
        !checkArgument(sep, "NULL != szSep") || !checkArgument(pszList, "NULL != pszList")) {
        return -1;
    }
    // A missing or empty text counts as done, and the callback is not called for it.
    if (!*pszList || !**pszList) {
        return 0;
    }
    const auto mapped = mapItems(funcTrans, h, sep, *pszList);
    // A failed mapping also replaces the text, with an empty one, so the caller does not keep the
    // unmapped list beside the -1.
    assignText(*pszList, mapped.value_or(""));
    return mapped ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

char* ConfbkpStrDup(char** p, const char* s) try {
    if (!checkArgument(p, "NULL != ppszDest") || !checkArgument(s, "NULL != szSrc")) {
        return nullptr;
    }
    assignText(*p, s);
    return *p;
} catch (...) {
    return failOnException(nullptr);
}
