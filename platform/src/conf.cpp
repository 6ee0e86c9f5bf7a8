#include <qorv/conf.h>
#include <qorv/keyfile.h>
#include <standin/call.h>
#include <standin/hash.h>

QorvConf::QorvConf() {
    const standin::Call call("QorvConf");
    BRIKSZHASH settings;
    BRIKSZHASH* pairs = &settings;
    BRIKCFileGetPair(kSystemSettings, &pairs);
    _pairs = std::move(settings.pairs);
}

const char* QorvConf::Info(const char* key, const char* fallback) const {
    const auto pair = _pairs.find(key);
    return pair == _pairs.end() ? fallback : pair->second.c_str();
}
