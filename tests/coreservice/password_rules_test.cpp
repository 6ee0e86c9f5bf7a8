#include <qorv/keyfile.h>
#include <qorv/password.h>

#include "support/backup.h"

namespace {

using PasswordRules = OnSampleAppliance;

// The values of a routine's rows, in their order.
std::string exported(const char* routine) {
    return Backup::ofRoutine(routine).sql("select group_concat(value, ' ') from confbkp_config_tb").at(0);
}

TEST_F(PasswordRules, StrengthGoesOutIsListedAndComesBack) {
    const Backup backup = Backup::ofRoutine("passwdstrength");
    EXPECT_THAT(backup.settings("Passwdstrength_"),
                ElementsAre("Passwdstrength_isApplyPasswdRule=1", "Passwdstrength_isExcludeUsername=1",
                            "Passwdstrength_isMixedCase=1", "Passwdstrength_isIncludeNumericChar=0",
                            "Passwdstrength_isIncludeSpecialChar=0", "Passwdstrength_isEnableMinLength=1",
                            "Passwdstrength_minLength=10", "Passwdstrength_isForgetPassword=1",
                            "Passwdstrength_isMustChange=1", "Passwdstrength_isExcloudCommon=0",
                            "Passwdstrength_isExcloudHistory=1", "Passwdstrength_excloudHistoryNum=3"));
    EXPECT_THAT(
        backup.listRoutine("passwdstrength").lines,
        ElementsAre("passwd:forget_pass_enable=common:enabled", "passwd:mustchange_after_reset=common:enabled",
                    "passwd:exclude_username=common:enabled", "passwd:mixed_case=common:enabled",
                    "passwd:included_numeric_char=common:disabled", "passwd:included_special_char=common:disabled",
                    "passwd:exclude_common_password=common:disabled", "passwd:min_length_enable=10",
                    "passwd:pwd_history=3"));

    becomeFactoryAppliance();
    EXPECT_EQ(exported("passwdstrength"), "0 0 0 0 0 0 6 0 0 0 0 0") << "there is no rule file yet";
    ASSERT_EQ(backup.importRoutine("passwdstrength"), 0);
    EXPECT_EQ(Backup::ofRoutine("passwdstrength").settings("Passwd"), backup.settings("Passwd"));
}

TEST_F(PasswordRules, EachStrengthSwitchReachesItsOwnKey) {
    for (const std::string& row : Backup::ofRoutine("passwdstrength").settings("Passwdstrength_is")) {
        const std::string key = row.substr(0, row.find('='));
        const Backup backup = Backup::withoutRows();
        backup.set(key, "1");
        ASSERT_EQ(backup.importRoutine("passwdstrength"), 0);
        EXPECT_THAT(Backup::ofRoutine("passwdstrength").sql("select key from confbkp_config_tb where value = '1'"),
                    ElementsAre(key, "Passwdstrength_excloudHistoryNum"));
    }
}

TEST_F(PasswordRules, ARuleFileOfFiveKeysFailsTheExport) {
    writeFile(kStrongPasswordFile, "a=1\nb=2\nc=3\nd=4\nmixed_case=YES\n");
    EXPECT_EQ(Backup::withoutRows().exportRoutine("passwdstrength"), -1);
    BRIKCFileSetKeyValue(kStrongPasswordFile, "min_length", "8", nullptr);
    EXPECT_EQ(exported("passwdstrength"), "1 0 0 0 0 0 8 1 0 0 0 0");
}

TEST_F(PasswordRules, ExpiryGoesOutIsListedAndComesBack) {
    const Backup backup = Backup::ofRoutine("passwdexpiry");
    EXPECT_THAT(
        backup.settings("Passwdexpiry_"),
        ElementsAre("Passwdexpiry_isEnableMaxAge=1", "Passwdexpiry_maxAgeDay=90", "Passwdexpiry_isEnableMinAge=0",
                    "Passwdexpiry_minAgeDay=1", "Passwdexpiry_isEnableLoginPrompt=1", "Passwdexpiry_loginPromptDay=14",
                    "Passwdexpiry_isEnableReset=1", "Passwdexpiry_isEnableNotify=1", "Passwdexpiry_mailTaskId=12",
                    "Passwdexpiry_mailNotifyHour=7", "Passwdexpiry_mailNotifyMinute=5",
                    "Passwdexpiry_mailCheckPoint=30,7,1"));
    EXPECT_THAT(backup.listRoutine("passwdexpiry").lines,
                ElementsAre("passwd:pwd_maxage=90", "passwd:pwd_minage=common:disabled", "passwd:expire_warning=14",
                            "passwd:expire_change_pwd=common:enabled", "passwd:expire_notification=common:enabled",
                            "passwd:notify_time=07:05", "passwd:notify_frequency=30,7,1"));

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("passwdexpiry"), 0);
    EXPECT_EQ(Backup::ofRoutine("passwdexpiry").settings("Passwd"), backup.settings("Passwd"));
}

TEST_F(PasswordRules, WhatABackupDoesNotSwitchOnIsOffOrDefault) {
    const Backup backup = Backup::withoutRows();
    backup.set("Passwdexpiry_isEnableMaxAge", "2");
    EXPECT_THAT(backup.listRoutine("passwdexpiry").lines, ElementsAre("passwd:enable_pwd_expire=common:disabled"));
    EXPECT_EQ(backup.listRoutine("passwdstrength").lines.back(), "passwd:passwd_strength_enforce=common:disabled");
    ASSERT_EQ(backup.importRoutine("passwdexpiry"), 0);
    EXPECT_EQ(exported("passwdexpiry"), "0 30 0 1 0 1 1 0 -1 0 0 14,10,5");
}

TEST_F(PasswordRules, ANumberWithTextAfterItReadsAsItsLeadingDigitsAndIsLogged) {
    const Backup backup = Backup::ofRoutine("passwdexpiry");
    backup.set("Passwdexpiry_maxAgeDay", "90\nX");
    backup.set("Passwdexpiry_isEnableReset", "1 or 0");
    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("passwdexpiry"), 0);
    EXPECT_THAT(Backup::ofRoutine("passwdexpiry").settings("Passwdexpiry_"),
                testing::IsSupersetOf({"Passwdexpiry_maxAgeDay=90", "Passwdexpiry_isEnableReset=1"}));
    EXPECT_THAT(systemLog(), HasSubstr("Passwdexpiry_maxAgeDay has other text after its digits"));
    EXPECT_THAT(systemLog(), HasSubstr("Passwdexpiry_isEnableReset has other text after its digits"));
}

TEST_F(PasswordRules, EveryFailureIsReported) {
    using Step = int (*)(const Backup&, const char*);
    const Step exporting = [](const Backup& backup, const char* routine) { return backup.exportRoutine(routine); };
    const Step importing = [](const Backup& backup, const char* routine) { return backup.importRoutine(routine); };
    for (const auto& [step, routine, call] : {std::tuple{exporting, "passwdstrength", "BRIKCFileGetKeyValue"},
                                              {exporting, "passwdstrength", "BRIKCFileGetKeys"},
                                              {importing, "passwdstrength", "BRIKCINFOSetKeyValue"},
                                              {importing, "passwdstrength", "QORVLocalAccountUserPasswordRuleSet"},
                                              {importing, "passwdstrength", "BRIKCFileSetKeyValue"},
                                              {exporting, "passwdexpiry", "QORVLocalAccountPasswordExpiryGet"},
                                              {importing, "passwdexpiry", "QORVLocalAccountPasswordExpiryImport"}}) {
        failCall(call);
        EXPECT_EQ(step(Backup::withoutRows(), routine), -1) << call;
        releaseCall(call);
    }
    const Backup damaged = Backup::withoutRows();
    damaged.sql("drop table confbkp_config_tb");
    for (const char* routine : {"passwdstrength", "passwdexpiry"}) {
        EXPECT_EQ(exporting(damaged, routine), -1);
        EXPECT_EQ(importing(damaged, routine), -1);
        EXPECT_EQ(damaged.listRoutine(routine).result, kListError);
    }
}

}  // namespace
