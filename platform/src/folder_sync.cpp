#include <qorv/folder_sync.h>
#include <qorv/keyfile.h>
#include <standin/call.h>
#include <standin/hash.h>

using namespace standin;

int QORVUISetS2S(int enable, const char* clientId, const char* serverName) {
    PLATFORM_CALL(-1, enable, clientId, serverName);
    if (!clientId || !serverName) {
        return fail(kErrBadArgument);
    }
    constexpr char kLineFormat[] = "\t%s=\"%s\"\n";
    const BRIKSZHASH pairing{
        {{"clientID", clientId}, {"serverName", serverName}, {"s2sEnabled", enable ? "yes" : "no"}}};
    if (BRIKCFileAddSection(kFolderSyncInfo, kPairingSection, &pairing, kLineFormat) == 0) {
        return 0;
    }
    return BRIKCFileSetSection(kFolderSyncInfo, kPairingSection, nullptr, &pairing, kLineFormat);
}
