// Folder synchronisation with another appliance.
#pragma once

inline constexpr char kFolderSyncInfo[] = "/usr/qorv/etc/qorvS2S.info";
inline constexpr char kFolderSyncDatabase[] = "/usr/qorv/etc/S2S/config.sqlite";

/// The section of kFolderSyncInfo that names the client which may synchronise to this appliance.
inline constexpr char kPairingSection[] = "PairedClientInfo";

extern "C" {

/// Writes that section. 0 on success.
int QORVUISetS2S(int enable, const char* clientId, const char* serverName);
}
