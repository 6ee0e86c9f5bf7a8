#include <qorv/user.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr Table kUsers{"users"};

}  // namespace

int QORVUserGet(const char* name, QORVUSER** user) {
    PLATFORM_CALL(-1, name);
    const Json::Value stored = kUsers.get(foldCase(name ? name : ""));
    if (stored.isNull()) {
        return fail(kErrNoSuchUser);
    }
    *user = new QORVUSER{.name = copyOf(stored["name"].asString()), .uid = stored["uid"].asUInt()};
    return 0;
}

void QORVUserFree(QORVUSER* user) {
    if (user) {
        free(user->name);
        delete user;
    }
}
