#include <boost/algorithm/hex.hpp>

#include <filesystem>

#include <qorv/keyfile.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using Notification = OnSampleAppliance;

constexpr char kRoutine[] = "notification";
constexpr char kFilterFile[] = "/usr/qorv/etc/notification/notification_filter.settings";
constexpr char kMailsFile[] = "/usr/qorv/etc/notification/mails";
constexpr char kSmtpFile[] = "/usr/qorv/etc/qorvsmtp.conf";
constexpr char kSmsFile[] = "/usr/qorv/etc/qorvsms.conf";

Texts liveRows() {
    return Backup::ofRoutine(kRoutine).settings("NOTIFY_");
}

void putFolderAt(const char* path) {
    fs::remove(path);
    fs::create_directories(path);
}

TEST_F(Notification, GoesOutIsListedAndComesBack) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    EXPECT_THAT(
        backup.settings("NOTIFY_"),
        ElementsAre("NOTIFY_filter=" + contentOf(kFilterFile), "NOTIFY_mails=" + contentOf(kMailsFile),
                    "NOTIFY_mailfrom=Example Ltd", "NOTIFY_notify_http_url=https://nas.example.com:8443",
                    "NOTIFY_pushservice_mobile_enabled=1", "NOTIFY_pushservice_mail_enabled=0",
                    "NOTIFY_pushservice_mail_account=alice@example.com", "NOTIFY_pushservice_sending_interval=5",
                    "NOTIFY_smtp_mail_enabled=1", "NOTIFY_sendnewusermail=1", "NOTIFY_smtpconf=" + contentOf(kSmtpFile),
                    "NOTIFY_smsconf=" + contentOf(kSmsFile), "NOTIFY_sms_enable=1", "NOTIFY_sms_phone1_prefix=31",
                    "NOTIFY_sms_phone2_prefix="));
    EXPECT_THAT(backup.listRoutine(kRoutine).lines, ElementsAre("notification:mail_notification_enable=common:enabled",
                                                                "pushservice:pushservice_mobile_enable=common:enabled",
                                                                "smsnotify:smsnotify_enable=common:enabled"));

    becomeFactoryAppliance();
    ASSERT_THAT(liveRows(), testing::Each(testing::MatchesRegex("[^=]*=0?")));
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(liveRows(), backup.settings("NOTIFY_"));
    EXPECT_EQ(modeOf(kSmtpFile), 0600);
    EXPECT_EQ(modeOf(kSmsFile), 0600);
}

TEST_F(Notification, ABackupWithoutItsRowsIsOfferedAndChangesNothing) {
    const Texts before = liveRows();
    const Backup backup = Backup::withoutRows();
    const Listing listing = backup.listRoutine(kRoutine);
    EXPECT_EQ(listing.result, kListPresent);
    EXPECT_THAT(listing.lines, testing::AllOf(testing::SizeIs(3), testing::Each(HasSubstr("=common:disabled"))));
    EXPECT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(liveRows(), before);
}

TEST_F(Notification, TheSmsFileDecidesAndMissingPrefixesAreEmptied) {
    const Backup backup = Backup::withoutRows();
    backup.set("NOTIFY_smsconf", "enable=\"no\"\n");
    backup.set("NOTIFY_sms_enable", "1");
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_THAT(liveRows(), testing::IsSupersetOf({"NOTIFY_sms_enable=0", "NOTIFY_sms_phone1_prefix="}));
}

TEST_F(Notification, TheTwoOlderRecipientsAreMergedIntoAnEmptyList) {
    const std::pair<const char*, const char*> cases[] = {
        {"eventmails=\"\"\neventmail1=\"a@x\"\neventmail2=\"b@x\"\n", "eventmails=\"a@x;b@x\"\n"},
        {"eventmails=\"\"\neventmail1=\"\"\neventmail2=\"b@x\"\n", "eventmails=\"b@x\"\n"},
        {"eventmails=\"c@x\"\neventmail1=\"a@x\"\n", "eventmails=\"c@x\"\neventmail1=\"a@x\"\n"},
    };
    const Backup backup = Backup::withoutRows();
    for (const auto& [stored, restored] : cases) {
        backup.set("NOTIFY_smtpconf", stored);
        ASSERT_EQ(backup.importRoutine(kRoutine), 0);
        EXPECT_EQ(contentOf(kSmtpFile), restored);
    }

    backup.set("NOTIFY_smtpconf", cases[0].first);
    for (const char* call : {"BRIKCFileGetKeyValue", "BRIKCFileSetKeyValue", "BRIKCFileRemoveKey"}) {
        failCall(call, {.times = 1, .argument = kSmtpFile});
        EXPECT_EQ(backup.importRoutine(kRoutine), -1) << call;
    }
}

TEST_F(Notification, AFileThatCannotBeReadOrWrittenFailsItsPart) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    for (const auto& [file, part] :
         {std::pair{kFilterFile, "[event]"}, {kMailsFile, "[event]"}, {kSmtpFile, "[mail]"}, {kSmsFile, "[SMS]"}}) {
        becomeFactoryAppliance();
        putFolderAt(file);
        EXPECT_EQ(backup.importRoutine(kRoutine), -1) << file;
        EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1) << file;
        EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr(std::string("Failed to import notification ") + part),
                                                HasSubstr(std::string("Failed to export notification ") + part),
                                                Not(HasSubstr("Sesame"))));
    }
}

TEST_F(Notification, AFailedPartEndsTheImportAndEarlierPartsStay) {
    const Backup backup = Backup::ofRoutine(kRoutine);
    becomeFactoryAppliance();
    failCall("BRIKCINFOSetKeyValue", {.argument = "pushservice_mail_account"});
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    EXPECT_EQ(keyOf(kSystemSettings, "mailfrom"), "Example Ltd");
    EXPECT_FALSE(fs::exists(kSmtpFile));

    becomeFactoryAppliance();
    backup.sql("delete from confbkp_config_tb where key = 'NOTIFY_filter'");
    EXPECT_EQ(backup.importRoutine(kRoutine), -1);
    EXPECT_EQ(keyOf(kSystemSettings, "pushservice_mail_account"), "");
}

// Every byte of a file travels, both ways: from this appliance's file, and from a peer's row with a NUL byte in it.
TEST_F(Notification, ANulByteCutsNoFile) {
    using namespace std::string_literals;
    const std::string bytes = "alice@example.com\n\0bob@example.com\n"s;
    for (const char* file : {kFilterFile, kMailsFile, kSmtpFile, kSmsFile}) {
        becomeSampleAppliance();
        ASSERT_TRUE(standin::writeFile(file, bytes)) << file;
        const Backup exported = Backup::ofRoutine(kRoutine);
        becomeFactoryAppliance();
        ASSERT_EQ(exported.importRoutine(kRoutine), 0) << file;
        EXPECT_EQ(contentOf(file), bytes) << file;
    }

    const Backup peers = Backup::ofRoutine(kRoutine);
    peers.sql("update confbkp_config_tb set value = CAST(X'" + boost::algorithm::hex(bytes) +
              "' AS TEXT) where key = 'NOTIFY_mails'");
    becomeFactoryAppliance();
    ASSERT_EQ(peers.importRoutine(kRoutine), 0);
    EXPECT_EQ(contentOf(kMailsFile), bytes);
    EXPECT_EQ(peers.sql("select hex(value) from confbkp_config_tb where key = 'NOTIFY_mails'"),
              Backup::ofRoutine(kRoutine).sql("select hex(value) from confbkp_config_tb where key = 'NOTIFY_mails'"));
}

// What the appliance holds goes out whole, however long, and comes back so.
TEST_F(Notification, LongSettingsGoOutAndComeBackWhole) {
    const std::string hook = "https://hooks.example.com/nas?token=" + std::string(1200, 't');
    const std::string prefix(1500, '3');
    const std::string recipient = std::string(400, 'r') + "@example.com";
    ASSERT_EQ(BRIKCINFOSetKeyValue("notify_http_url", hook.c_str()), 0);
    ASSERT_EQ(BRIKCINFOSetKeyValue("sms_phone1_prefix", prefix.c_str()), 0);
    const Backup backup = Backup::ofRoutine(kRoutine);
    backup.set("NOTIFY_smtpconf", "eventmails=\"\"\neventmail1=\"" + recipient + "\"\n");

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(keyOf(kSystemSettings, "notify_http_url"), hook);
    EXPECT_EQ(keyOf(kSystemSettings, "sms_phone1_prefix"), prefix);
    EXPECT_EQ(contentOf(kSmtpFile), "eventmails=\"" + recipient + "\"\n");
}

TEST_F(Notification, AFailedReadFailsTheExport) {
    for (const char* call : {"BRIKCFileGetKeyValue", "QORVSmsConfGet"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine(kRoutine), -1) << call;
        releaseCall(call);
    }
}

}  // namespace
