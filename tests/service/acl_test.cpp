#include <qorv/acl.h>

#include <qorvconf-backup/service/acl.h>

#include "support/backup.h"

namespace {

using AclSetting = OnSampleAppliance;

TEST_F(AclSetting, ComesBackWithAnyRestore) {
    const Backup backup = Backup::ofThisAppliance();
    EXPECT_THAT(backup.settings("ACL_max_count"), ElementsAre("ACL_max_count=400"));
    becomeFactoryAppliance();
    ASSERT_EQ(restore(backup.archive(), {.services = {"afp"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(QORVACLGetMaxACECount(), 400);

    becomeFactoryAppliance();
    failCall("QORVACLSetMaxACECount");
    EXPECT_THAT(restore(backup.archive(), {.services = {"afp"}}).failedServices, ElementsAre("acl"));
    EXPECT_NE(QORVACLGetMaxACECount(), 400);
}

TEST_F(AclSetting, OnlyAPositiveCountIsSet) {
    for (const auto& [value, result] : {std::pair{"0", 0}, {"-5", -1}, {"NULL", -1}}) {
        const Backup backup = Backup::withoutRows();
        backup.sql("insert into confbkp_config_tb values('ACL_max_count', 7), ('ACL_max_count', " + std::string(value) +
                   ')');
        EXPECT_EQ(QORV::Backup::QORVConfbkpAclImport(backup.open().get()), result) << value;
        EXPECT_EQ(QORVACLGetMaxACECount(), 400);
    }

    // The leading digits count, as the platform's readers take them.
    const Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_config_tb values('ACL_max_count', '500abc')");
    EXPECT_EQ(QORV::Backup::QORVConfbkpAclImport(backup.open().get()), 0);
    EXPECT_EQ(QORVACLGetMaxACECount(), 500);
    EXPECT_THAT(systemLog(), HasSubstr("ACL_max_count has other text after its digits; its leading digits [500]"));
}

}  // namespace
