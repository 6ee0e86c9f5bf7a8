#include "coreservice/confbkp_ad.h"
#include "coreservice/stored_password.h"

using namespace confbkp;

int QORVConfbkpADQuery(_tag_qorv_confbkp* h, ConfbkpADConf* conf) try {
    if (!checkParameters(h && conf)) {
        return -1;
    }
    *conf = {};
    return querySettings(h, "Ad", kAdRows, *conf) && (!conf->szPasswd || decryptPassword(conf->szPasswd)) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

void QORVConfbkpADDestory(ConfbkpADConf* conf) {
    if (conf) {
        releaseSettings(kAdRows, conf);
    }
}

int CheckBkpWorkgroupOrDomain(_tag_qorv_confbkp* h) {
    if (!h) {
        LOG_ERROR("Bad parameter.");
        return 0;
    }
    AdConf conf;
    if (QORVConfbkpADQuery(h, &conf) < 0) {
        LOG_ERROR("Fail to QORVConfbkpADQuery");
        return 0;
    }
    return conf.isDomain;
}
