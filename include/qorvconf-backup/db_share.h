// The name and kind of a shared folder, as a user interface and the restore check hand them to each other.
#pragma once

#include <memory>
#include <string>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

class QORVCONF_API DBShare {
public:
    DBShare();
    explicit DBShare(const std::string& name);
    DBShare(const DBShare& other);
    DBShare& operator=(const DBShare& other);
    ~DBShare();

    std::string getName() const;
    /// Takes "@name@" as the encryption folder of that name, and any other text as a name. Always true.
    bool setAtEncName(const std::string& name);
    /// Takes name and kind from a folder of this system. After a failure the name is as it was.
    bool loadQorvShare(const std::string& name);
    /// No name, no kind, and a valid meta text.
    void clear();

    bool isEncryption() const;
    bool isWinShare() const;
    bool isACL() const;
    bool isVora() const;
    bool isZ9Share() const;
    /// Always true.
    bool setEncryption(bool on);
    bool setWinShare(bool on);
    bool setACL(bool on);
    bool setVora(bool on);
    bool setZ9Share(bool on);

    /// The kind as two bytes: a version, then the flags in the order above from bit 0.
    std::string exportMeta() const;
    /// False, changing nothing, for a text of another length.
    bool importMeta(const std::string& meta);
    bool isMetaValid() const;
    void clearMetaVersion();

private:
    struct Record;

    std::unique_ptr<Record> _record;
};

/// A folder that the user means to restore, and what the share check says of it.
struct SharedFolder {
    DBShare share;
    bool inBackup = false;
    bool ok = false;
    /// What happens to the local folder of that name: "overwrite", "rename", or "no" when there is none. For a
    /// folder that is not ok, the reason as a key that begins with "err_".
    std::string action;
    std::string warning;  ///< Keys that begin with "warn_", separated by ",".
};

}  // namespace QORV::Backup
