// What every public header needs.
//
// Throughout the interface: a plain function gives 0 on success and -1 on failure unless its comment says otherwise,
// the reason for a failure goes to syslog, no exception leaves the library, and every call runs to its end on the
// caller's thread.
#pragma once

#define QORVCONF_API __attribute__((visibility("default")))

/// An open backup; see handle.h.
struct _tag_qorv_confbkp;
