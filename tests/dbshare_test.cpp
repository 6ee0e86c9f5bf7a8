#include "support/shares.h"

using QORV::Backup::DBShare;

namespace {

using ShareKind = OnSampleAppliance;

TEST_F(ShareKind, TravelsAsTwoBytes) {
    DBShare share;
    share.setAtEncName("@vault@");
    share.setZ9Share(true);
    EXPECT_EQ(share.getName(), "vault");
    EXPECT_EQ(share.exportMeta(), "\x01\x11");

    DBShare copy(share);
    EXPECT_FALSE(copy.importMeta("abc"));
    EXPECT_EQ(copy.exportMeta(), "\x01\x11");
    EXPECT_TRUE(copy.importMeta("\x02\x0a"));
    EXPECT_TRUE(copy.isWinShare() && copy.isVora() && !copy.isEncryption() && !copy.isMetaValid());
    EXPECT_TRUE(share.isEncryption() && share.isMetaValid()) << "a copy has a record of its own";
}

TEST_F(ShareKind, IsTakenFromALocalFolder) {
    DBShare share("before");
    EXPECT_FALSE(share.loadQorvShare("nowhere"));
    EXPECT_EQ(share.getName(), "before");
    EXPECT_TRUE(share.loadQorvShare("vault"));
    EXPECT_EQ(share.getName() + share.exportMeta(), "vault\x01\x07");
}

}  // namespace
