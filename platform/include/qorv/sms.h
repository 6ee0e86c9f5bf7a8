// How notifications are sent by SMS.
#pragma once

struct QORVSmsConf {
    int enable;
};

extern "C" {

/// NULL on failure. An appliance without an SMS file has SMS switched off.
QORVSmsConf* QORVSmsConfGet();
void QORVSmsConfFree(QORVSmsConf* conf);
}
