// What holds for each of the file services that keep a settings record.

#include <qorvconf-backup/routine.h>

#include "support/backup.h"

namespace {

// One routine and what its tests need: a row that it reads, and the platform calls whose failure
// it must report.
struct Service {
    const char* routine;
    const char* someRow;
    Texts exportCalls;  // A failure of any of these must fail the export, and of the next the import.
    Texts importCalls;
};

// A new routine needs an entry here and content in the sample appliance that differs from the
// factory one, or the round trip below stops at its guard.
const Service kServices[] = {
    {"cifs",
     "CIFS_Msdfs",
     {"QORVCSystemdEnableStatusGet", "QORVWinsGet", "BRIKCFileGetSectionValue", "BRIKCFileGetKeyValue",
      "QORVSMBAdvConfGet"},
     {"QORVCSystemdEnableInGenerator", "QORVWinsGet", "QORVWinsSet", "BRIKCFileSetSectionValue", "BRIKCMResultAlloc",
      "BRIKUserShadowAlloc", "BRIKCFileGetKeyValue", "BRIKCINFOSetKeyValue", "QORVSMBAdvConfSet"}},
    {"file_svc_adv",
     "ADV_isEnableReflinkCopy",
     {"QORVSDTimeMachineInit", "QORVSDTimeMachineGet", "QORVCSystemdEnableStatusGet", "QORVFileCopyReflinkIsEnabled"},
     {"QORVSDTimeMachineInit", "QORVSDTimeMachineGet", "QORVCSystemdEnableStatusGet", "QORVFileCopyReflinkIsEnabled",
      "QORVSDTimeMachineAppendShare", "QORVFileCopyReflinkEnable", "QORVCSystemdEnableInGenerator",
      "QORVCSystemdDisableInGenerator", "QORVSDTimeMachineCreateAvahiConf", "QORVSDTimeMachineSet"}},
    {"nfs",
     "NFS_Domain",
     {"QORVCSystemdEnableStatusGet", "QORVNFSConfGet", "QORVNFSIDMapGet", "BRIKCSzHashEnumKey",
      "QORVNFSSupportKerberos"},
     {"BRIKCSzHashAlloc", "BRIKCSzHashSetValue", "QORVCSystemdEnableInGenerator", "QORVNFSConfSet",
      "BRIKCSzHashEnumKey", "QORVNFSIDMapSet", "QORVNFSSupportKerberos", "QORVNFSKeytabImport"}},
    {"netbkp",
     "NetBKP_PairID",
     {"BRIKCFileGetKeyValue", "BRIKCFileGetSection", "QORVBandwidthGlobalConfGet", "QORVCSystemdEnableStatusGet"},
     {"BRIKCINFOSetKeyValue", "QORVCSystemdEnableStatusGet", "QORVShareGet", "QORVVolumeServiceVolumeDecide",
      "QORVShareBinPathGet", "QORVShareDefaultShareCreate", "QORVCSystemdEnableInGenerator", "BRIKCFileSetKeyValue",
      "QORVUISetS2S", "QORVBandwidthGlobalConfGet", "QORVBandwidthGlobalConfSet"}},
    {"ftp",
     "FTP_szExtIP",
     {"QORVFTPConfGet", "QORVSFTPConfigGet", "QORVBandwidthGlobalConfGet", "QORVFTPTimeOutGet", "QORVFTPFIPSEnabledGet",
      "QORVFTPASCIIEnabledGet", "QORVFTPUmaskEnabledGet", "QORVFTPUseUTF8Get", "QORVFTPGetExtIP",
      "QORVFTPChrootRuleEnum", "QORVFTPChrootRuleParse"},
     {"QORVFTPConfGet", "QORVBandwidthGlobalConfGet", "QORVNetGetPortUsedInRange", "QORVFTPConfSet",
      "QORVBandwidthGlobalConfSet", "QORVFTPTimeOutSet", "QORVFTPFIPSEnabledSet", "QORVFTPASCIIEnabledSet",
      "QORVFTPUmaskEnabledSet", "QORVFTPUseUTF8Set", "QORVFTPSetExtIP", "QORVSFTPConfigSet", "QORVFwRuleHup",
      "BRIKCStrSep", "QORVFTPChrootRuleSave", "QORVFTPPureEnableGet", "QORVFTPSSLEnableGet",
      "QORVCSystemdEnableInGenerator"}},
};

// The parameter name generator at the end prints through this, so a routine's name becomes part of
// its test names and must be unique and made of letters, digits and underscores.
void PrintTo(const Service& service, std::ostream* out) {
    *out << service.routine;
}

struct FileService : OnSampleAppliance, testing::WithParamInterface<Service> {
    // Two backups are compared as plain text, row by row and in table order. The id mappings of
    // NFS have a table of their own, so both tables are read.
    static Texts rowsOf(const Backup& backup) {
        return backup.sql("select * from confbkp_config_tb; select * from confbkp_nfs_idmap_tb");
    }

    // The framework sets the parameter before it builds the fixture, so a member initializer may
    // read it.
    const char* const routine = GetParam().routine;
};

TEST_P(FileService, GoesFromTheSampleToANewAppliance) {
    const Backup backup = Backup::ofRoutine(routine);
    becomeFactoryAppliance();
    // If the factory appliance gave the same rows as the sample, the comparison after the import
    // would pass without the import doing anything.
    ASSERT_NE(rowsOf(Backup::ofRoutine(routine)), rowsOf(backup));
    ASSERT_EQ(backup.importRoutine(routine), 0) << systemLog();
    EXPECT_EQ(rowsOf(Backup::ofRoutine(routine)), rowsOf(backup));
    // The import may set which units are enabled, but it neither starts nor stops them itself.
    EXPECT_THAT(callsOf({"QORVCSystemdStart", "QORVCSystemdStop"}), IsEmpty());
}

TEST_P(FileService, ANullValueFailsBeforeAnythingChanges) {
    const Texts before = rowsOf(Backup::ofRoutine(routine));
    const Backup backup = Backup::withoutRows();
    // One NULL in a row that the routine reads must stop it before its first change; a fresh
    // export afterwards has to equal the one taken before.
    backup.sql(std::string("insert into confbkp_config_tb values('") + GetParam().someRow + "', NULL)");
    EXPECT_EQ(backup.listRoutine(routine).result, kListError);
    EXPECT_EQ(backup.importRoutine(routine), -1);
    EXPECT_EQ(rowsOf(Backup::ofRoutine(routine)), before);
}

TEST_P(FileService, NoFailureIsTakenForASuccess) {
    const Backup unwritable = Backup::withoutRows();
    // Without its table the export has nowhere to write, and must say so.
    unwritable.sql("drop table confbkp_config_tb");
    EXPECT_EQ(unwritable.exportRoutine(routine), -1);

    const Backup backup = Backup::ofRoutine(routine);
    for (const std::string& call : GetParam().exportCalls) {
        // Each failing export gets an empty backup of its own, so rows left by the previous one
        // cannot influence it.
        const Handle h = Backup::withoutRows().open();
        failCall(call);
        EXPECT_EQ(QORV::Backup::ConfbkpOPGet(routine)->exportFn(h.get()), -1) << call;
        releaseCall(call);
    }
    for (const std::string& call : GetParam().importCalls) {
        becomeFactoryAppliance();
        // The backup is opened before the call is made to fail, so the -1 comes from the routine
        // and not from opening its database.
        const Handle h = backup.open();
        failCall(call);
        // The factory state is set up anew for each call, so the import has the same changes to
        // make every time and reaches the call that fails.
        EXPECT_EQ(QORV::Backup::ConfbkpOPGet(routine)->importFn(h.get()), -1) << call;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, FileService, testing::ValuesIn(kServices), testing::PrintToStringParamName());

}  // namespace
