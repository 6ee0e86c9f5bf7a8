/*
 * Tests the helpers of ConfigAutoBackupCommon: the upload name and its parsing, the packing of the
 * private key, the key file, the stored key information and the display of times. Several failing
 * calls are also checked for what they leave in their output arguments.
 */
#include <qorv/keyfile.h>
#include <qorv/system.h>
#include <standin/online.h>

#include <qorvconf-backup/auto_backup_common.h>

#include "support/appliance.h"

namespace {

using AutoBackupCommon = OnFactoryAppliance;
using Common = ConfigAutoBackupCommon;
using testing::Pair;

TEST_F(AutoBackupCommon, TheUploadNameDescribesTheAppliance) {
    standin::setInstallId("abc");
    standin::setSerialNumber("S1");
    QORVLnxSetHostname("nas");
    std::string name;
    ASSERT_TRUE(Common::getKfgName(name));
    EXPECT_EQ(name, "id@abc@ho@nas@sn@S1@mo@Q420@vr@7.2.1-64000@os@HVN@dv@5");

    name = "untouched";
    // "@" separates the parts of the name, so a host name that holds one is refused; the marker
    // text shows that a failure leaves the output alone.
    QORVLnxSetHostname("n@s");
    EXPECT_FALSE(Common::getKfgName(name));
    QORVLnxSetHostname("nas");
    standin::setSerialNumber("");
    EXPECT_FALSE(Common::getKfgName(name));
    EXPECT_EQ(name, "untouched");

    std::map<std::string, std::string> info;
    // Keys and values alternate between the separators: the first "id" wins over the second, and
    // the empty piece after the last "@" is the value of "ho". An odd number of pieces, as in the
    // texts below, fails and empties the map.
    ASSERT_TRUE(Common::getInfoFromKfgName("id@1@id@2@ho@", info));
    EXPECT_THAT(info, ElementsAre(Pair("ho", ""), Pair("id", "1")));
    for (const char* odd : {"", "id", "id@1@ho"}) {
        EXPECT_FALSE(Common::getInfoFromKfgName(odd, info)) << odd;
        EXPECT_THAT(info, IsEmpty());
    }
}

TEST_F(AutoBackupCommon, APackedKeySplitsAtItsFirstSeparator) {
    // A nonce made of separators shows that its 24 bytes are taken by length once the first "@"
    // has ended the account.
    const std::string separators(24, '@');
    std::string account, nonce, cipher;
    ASSERT_TRUE(Common::unpackPrivateKey(Common::packPrivateKey("70", separators + 'c'), account, nonce, cipher));
    EXPECT_EQ(Texts({account, nonce, cipher}), Texts({"70", separators, "c"}));
    EXPECT_FALSE(Common::unpackPrivateKey("70@" + separators, account, nonce, cipher));
    EXPECT_FALSE(Common::unpackPrivateKey(std::string(80, 'x'), account, nonce, cipher));
    EXPECT_EQ(account + nonce + cipher, "");
}

TEST_F(AutoBackupCommon, APrivateKeyFileIsPrivateAndOfOneSize) {
    EXPECT_EQ(Common::writeKeyToFile("/tmp/key", std::string(16, 'k')), kAutoBackupInvalidKey);
    EXPECT_EQ(modeOf("/tmp/key"), -1);
    EXPECT_EQ(Common::writeKeyToFile("/no/folder/key", std::string(32, 'k')), kAutoBackupFailed);
    ASSERT_EQ(Common::writeKeyToFile("/tmp/key", std::string(32, '\0')), kAutoBackupOk);
    EXPECT_EQ(modeOf("/tmp/key"), 0600);
    EXPECT_EQ(contentOf("/tmp/key"), std::string(32, '\0'));
}

TEST_F(AutoBackupCommon, KeyInformationKeepsAnyBytes) {
    Common::CloudKfgConfig saved;
    saved.host_name = "a\"\nb";
    saved.datakey = std::string("\0\xFF\xFF\n", 4);
    saved.kfg_version = 5;
    ASSERT_TRUE(saved.save("/tmp/config"));
    // The bytes 00 FF FF 0A give "AP__" and "Cg==" in the base64 alphabet that has "_" for "/".
    EXPECT_EQ(keyOf("/tmp/config", "datakey"), "AP__Cg==");
    Common::CloudKfgConfig loaded;
    loaded.salt = "old";
    ASSERT_TRUE(loaded.load("/tmp/config"));
    EXPECT_EQ(std::tie(loaded.host_name, loaded.datakey, loaded.salt, loaded.kfg_version),
              std::tie(saved.host_name, saved.datakey, saved.salt, saved.kfg_version));

    // The "/" of the ordinary alphabet is refused on loading.
    BRIKCFileSetSectionValue("/tmp/config", "keys", "salt", "a/b=");
    EXPECT_FALSE(loaded.load("/tmp/config"));
    EXPECT_THAT(systemLog(), HasSubstr("failed to decode salt"));
}

TEST_F(AutoBackupCommon, TimesAreShownInTheZoneOfTheMoment) {
    std::string text;
    // A POSIX zone with -2 lies two hours east of UTC, where 05:08:09 reads 07:08:09.
    setenv("TZ", "EAST-2", 1);
    EXPECT_TRUE(Common::getLocalTimeString(1709615289, text));
    unsetenv("TZ");
    EXPECT_EQ(text, "2024/03/05 07:08:09");
}

}  // namespace
