// The Apple file service. A negative result is a failure.
#pragma once

extern "C" {

/// *on becomes 1 when clients are disconnected quickly.
int QORVAFPDisconnectQuickGet(int* on);
int QORVAFPDisconnectQuickSet(int on);
}
