// The routine "volume_quota": the quotas of users and groups, on volumes and, where those are Btrfs, on shared folders.
//
// Every restore lowers a quota that does not fit its volume here to just below that volume's size.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <qorv/share.h>
#include <qorv/volume.h>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

/// A quota that the platform cannot read is logged and left out.
QORVCONF_API int QORVConfbkpQuotaExport(_tag_qorv_confbkp* h);

/// Makes the quotas of the local accounts restored through this handle those of the backup, on the volumes and folders
/// that both systems have. A restore that overwrites the directory services does so for their accounts too.
QORVCONF_API int QORVConfbkpQuotaImport(_tag_qorv_confbkp* h);

/// The same for the users in the current record of the formats 1 and 2.
QORVCONF_API int QORVSysbkpUserQuotaImport(_tag_qorv_confbkp* h);

/// Finds the internal, writable volume of that id, if it keeps quotas itself. *out points into the list.
QORVCONF_API int ConfbkpExtVolumeIdGet(tag_QORVVOLINFOLIST* volumes, int volumeId, QORVVOLInfo** out);

/// Restores one kind of account from a backup without a volume list, which has a row for every account and place.
class QORVCONF_API Quota {
public:
    /// False when any account failed, or the accounts could not be found out; the others are restored all the same.
    bool volumeQuotaImport();
    bool shareQuotaImport();

    /// Runs a query that must give one row with a column "quota", and lowers that to below sizeLimit.
    bool quotaQuery(const char* sql, float sizeLimit, long long& quota);

protected:
    explicit Quota(_tag_qorv_confbkp* h) : handle(h) {}
    ~Quota() = default;

    virtual bool oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) = 0;
    virtual bool oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) = 0;

    _tag_qorv_confbkp* handle;
    int count = 0;  ///< Of the accounts to restore; -1 when they could not be read.
    std::string shareIndexSql;
    std::string shareTable;
    std::string volumeIndexSql;
    std::string volumeTable;
};

/// The restored users but "admin". One whose uid cannot be looked up fails each place of its quotas.
class QORVCONF_API UserQuota final : public Quota {
public:
    explicit UserQuota(_tag_qorv_confbkp* h);

private:
    struct User {
        std::string backupName;
        uid_t uid;
    };

    bool oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) override;
    bool oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) override;

    std::vector<User> _users;
};

/// The restored groups but "administrators".
class QORVCONF_API GroupQuota final : public Quota {
public:
    explicit GroupQuota(_tag_qorv_confbkp* h);

private:
    bool oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) override;
    bool oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) override;

    gid_t* _gids = nullptr;  // The handle's.
};

}  // namespace QORV::Backup
