// The announcement of Time Machine shares, and reflink copy. A negative result is a failure.
#pragma once

#include <qorv/strings.h>

/// The bits of QORVSDTimeMachine::flags.
inline constexpr int kTimeMachineOverAfp = 1;
inline constexpr int kTimeMachineOverSmb = 2;

struct QORVSDTimeMachine {
    int flags;
    BRIKSZLIST* shares;
    void* reserved;
};

extern "C" {

/// Makes the record an empty one, which is released with QORVSDTimeMachineFree.
int QORVSDTimeMachineInit(QORVSDTimeMachine* conf);
/// Also takes a record that is all zero.
void QORVSDTimeMachineFree(QORVSDTimeMachine* conf);
void QORVSDTimeMachineEnableAFP(QORVSDTimeMachine* conf, int on);
void QORVSDTimeMachineEnableSMB(QORVSDTimeMachine* conf, int on);
/// A share that the record holds already, in whatever letter case, is not added again.
int QORVSDTimeMachineAppendShare(QORVSDTimeMachine* conf, const char* share);

/// Fills an empty record with the system's settings.
int QORVSDTimeMachineGet(QORVSDTimeMachine* conf);
int QORVSDTimeMachineSet(QORVSDTimeMachine conf);

/// Writes or removes the file from which the announcer takes the shares.
int QORVSDTimeMachineCreateAvahiConf(QORVSDTimeMachine conf);
int QORVSDTimeMachineDeleteAvahiConf();

/// 1 when copies share their blocks with the original, 0 when they do not.
int QORVFileCopyReflinkIsEnabled();
int QORVFileCopyReflinkEnable(int on);
}
