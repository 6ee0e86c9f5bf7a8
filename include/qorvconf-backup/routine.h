// The routine table: every service that can be backed up, listed and restored.
#pragma once

#include <cstdint>

#include <qorv/strings.h>

#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

/// Writes the service's rows and files. Anything but 0 abandons the whole backup.
using ConfbkpExportFn = int (*)(_tag_qorv_confbkp* h);
/// Restores the service. Anything but 0 is recorded, and the restore goes on with the next service.
using ConfbkpImportFn = int (*)(_tag_qorv_confbkp* h);
using ConfbkpListFn = ConfListResult (*)(_tag_qorv_confbkp* h, ServiceNode& node);

struct _tag_qorv_conf_exp_func_pair_ {
    const char* name;      ///< The service's id in trees, restore choices and task properties.
    const char* label;     ///< Translation key; NULL for a service that is never shown.
    const char* category;  ///< "file_sharing", "service", "system" or "connectivity".
    const char* support;   ///< Comma-separated support keys, of which one suffices; NULL when none is needed.
    ConfbkpExportFn exportFn;
    ConfbkpImportFn importFn;  ///< NULL when the import driver has a step of its own.
    ConfbkpListFn listFn;      ///< NULL: always offered, without information lines.
    uint32_t logId;            ///< The event of a failed import.
};

/// In the order of export.
QORVCONF_API extern const _tag_qorv_conf_exp_func_pair_ grgConfbkpRoutine[];
QORVCONF_API unsigned ConfbkpOPSize();

/// NULL when there is no such routine.
QORVCONF_API const _tag_qorv_conf_exp_func_pair_* ConfbkpOPGet(const char* name);
QORVCONF_API const _tag_qorv_conf_exp_func_pair_* ConfbkpOPGet(unsigned index);

/// True when the routine exists and this model supports it.
QORVCONF_API bool ConfbkpOPSupport(const _tag_qorv_conf_exp_func_pair_* routine);
QORVCONF_API bool ConfbkpOPSupport(const char* name);

}  // namespace QORV::Backup
