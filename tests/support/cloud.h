// The cloud beside a test's appliance, and automatic backups to it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>

#include <standin/cloud.h>
#include <standin/online.h>

#include <qorvconf-backup/auto_backup.h>
#include <qorvconf-backup/cloud_helper.h>

#include "support/appliance.h"

inline constexpr char kAutoBackupFolder[] = "/etc/config_backup";
inline constexpr char kAutoBackupSettings[] = "/etc/config_backup/config_autobackup.conf";
inline constexpr char kKeyFile[] = "/etc/config_backup/key_config";
inline constexpr char kLocalBackup[] = "/etc/config_backup/autoconfbkp.kfg";
inline constexpr char kPassword[] = "open Sesame";

/// A lock of the system, held by a process of its own, which no run inherits: the run lock as a restore (exclusive) or
/// an export (shared) holds it, or another one of the platform's lock folder.
class HeldLock {
public:
    static constexpr char kRunLock[] = "qorvconf-backup.lock";
    /// The run lock, held exclusively, is held as a restore holds it: with the restore's mark.
    explicit HeldLock(int operation, const std::string& name = kRunLock);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    pid_t _holder = -1;
};

/// The cloud services of the sample account, whose state outlives the appliance.
class Cloud : public standin::CloudState {
public:
    Cloud() : CloudState(newFolder()) {}
    ~Cloud() { stop(); }
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    /// A new appliance trusts the server only once it has been started again.
    void start();
    void stop();

    static ConfigCloudHelper::Headers headers();
    /// These go through the library's client.
    void put(const std::string& name, const std::string& content) const;
    std::string get(const std::string& name) const;
    Texts names() const;

private:
    FILE* _server = nullptr;
};

struct WithCloud : OnSampleAppliance {
    void SetUp() override;

    /// Turns automatic backup on and sees its first run succeed. Gives the private key of the method "manual".
    static std::string enableAndRun(const std::string& method);
    /// The exit status of the next run to end.
    static int awaitRun();
    /// Requests a run and gives its exit status.
    static int run(bool isImmediate);

    static std::string uploadName();
    static std::string setting(const char* key) { return keyOf(kAutoBackupSettings, key); }
    static void setSetting(const char* key, const std::string& value);

    Cloud cloud;
};
