// The fields of an account record in an old stream. One that cannot be read is logged in the given words.
#pragma once

#include "confbkp_handle.h"
#include "util/sysbkp_read.h"

namespace confbkp {

inline bool checkStream(const _tag_qorv_confbkp* h, Where where = Where()) {
    return checkArgument(h && h->v1fdHandle, "0 <= pConfbkp->v1fdHandle", where);
}

class RecordFields {
public:
    explicit RecordFields(int body) : _body(body) {}

    bool text(char*& field, const char* failure, Where where = Where()) const {
        const auto value = readText(_body);
        if (value) {
            assignText(field, *value);
        }
        return _check(value.has_value(), failure, where);
    }

    bool number(long& field, const char* failure, Where where = Where()) const {
        const auto value = readNumber(_body);
        field = value.value_or(0);
        return _check(value.has_value(), failure, where);
    }

    bool count(size_t& field, const char* failure, Where where = Where()) const {
        const auto value = readCount(_body);
        field = value.value_or(0);
        return _check(value.has_value(), failure, where);
    }

private:
    static bool _check(bool isRead, const char* failure, Where where) {
        if (!isRead) {
            LOG_ERROR_AT(where, "%s", failure);
        }
        return isRead;
    }

    int _body;
};

}  // namespace confbkp
