#include <qorv/afp.h>
#include <standin/call.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kDisconnectQuick[] = "afp.disconnect_quick";

}  // namespace

int QORVAFPDisconnectQuickGet(int* on) {
    PLATFORM_CALL(-1);
    return getSetting(kDisconnectQuick, on);
}

int QORVAFPDisconnectQuickSet(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kDisconnectQuick, on);
}
