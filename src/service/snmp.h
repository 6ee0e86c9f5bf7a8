// What the SNMP import and its list must agree on.
#pragma once

#include <qorvconf-backup/service/snmp.h>

namespace confbkp {

inline const char* authTypeOf(const ConfbkpSNMPConf& conf) {
    return conf.v3AuthType && *conf.v3AuthType ? conf.v3AuthType : "MD5";
}

}  // namespace confbkp
