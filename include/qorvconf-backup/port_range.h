// The ports that a backup's services would open, collected for the check before a restore.
#pragma once

#include <qorvconf-backup/api.h>

/// A list node. Whoever owns the head frees each node and its two texts.
struct ConfbkpPortRange {
    char* szServiceKey;  ///< The platform's name of the service, such as "ftp".
    char* szDisplayEng;  ///< Its name in the conflict event, such as "FTP".
    unsigned lower;
    unsigned upper;
    ConfbkpPortRange* pNext;
};

extern "C" {

/// Appends the range between p1 and p2, in whichever order they come, to a list that may still be NULL.
QORVCONF_API int ConfbkpPortSet(const char* szDisplayEng, const char* szServiceKey, unsigned p1, unsigned p2,
                                ConfbkpPortRange** ppPortHead);
}
