#include <qorv/keyfile.h>
#include <qorv/sms.h>
#include <standin/call.h>

QORVSmsConf* QORVSmsConfGet() {
    PLATFORM_CALL(nullptr);
    return new QORVSmsConf{BRIKCFileCheckKeyValue("/usr/qorv/etc/qorvsms.conf", "enable", "yes", 0)};
}

void QORVSmsConfFree(QORVSmsConf* conf) {
    delete conf;
}
