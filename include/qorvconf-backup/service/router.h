// The router edition's modules. They stand outside the routine table: the router's own programs call them.
//
// An export makes its key/value tables where they are missing, and mirrors its files (see routercp.h). A file that
// does not exist is left out; one that cannot be copied fails the export. Any result but 0 is a failure.
//
// An import changes nothing when its table has another format version. It tries all its files, and fails when one
// that the backup has could not be restored.
#pragma once

#include <cstddef>

#include <qorvconf-backup/api.h>

/// A MAC address as text, with its terminator.
inline constexpr size_t kBssidSize = 18;

extern "C" {

/// Administration: system settings, LEDs, SSH, the host name and the management web server.
QORVCONF_API int QORVConfbkpAdmExport(_tag_qorv_confbkp* h);
/// Starts or stops the SSH daemon at once. It also restores SNMP, which it switches off unless the caller had
/// QORVConfbkpSNMPExport write to the same backup.
QORVCONF_API int QORVConfbkpAdmImport(_tag_qorv_confbkp* h);

/// Parental and traffic control. The import removes the files that the backup lacks.
QORVCONF_API int QORVConfbkpPctcExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpPctcImport(_tag_qorv_confbkp* h);

/// The management time-out, auto-block and the firewall.
QORVCONF_API int QORVConfbkpSecurityExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpSecurityImport(_tag_qorv_confbkp* h);

/// Both access points and the MAC filter. The import writes the files of this router's own interfaces.
QORVCONF_API int QORVConfbkpRouterWifiExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpRouterWifiImport(_tag_qorv_confbkp* h);
/// Fills a buffer of kBssidSize bytes with the interface's MAC address.
QORVCONF_API int QORVConfbkpGetBSSID(char* bssid, const char* interface);
/// The path of the interface's access-point file. -1 also when it does not fit.
QORVCONF_API int QORVConfbkpGetWifiConf(char* path, size_t size, const char* interface);
/// Writes the access-point settings that the table holds into that file.
QORVCONF_API int setWiFiConf(_tag_qorv_confbkp* h, const char* interface, const char* table);

/// Network tools: the wake-on-LAN database.
QORVCONF_API int QORVConfbkpNetworktoolExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpNetworktoolImport(_tag_qorv_confbkp* h);

/// The local network: interfaces, PPP, routing, VPN clients, UPnP and port forwarding. The import restarts nothing.
QORVCONF_API int QORVConfbkpRouterCpExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpRouterCpImport(_tag_qorv_confbkp* h);
}
