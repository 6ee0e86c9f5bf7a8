/*
 * These tests check what a backup or a restore can offer: the routine table, with its lookups by
 * name, index and support key, and the tree of services built on it. A test shapes its model with
 * setSupport before the first lookup, because an answer is kept for the rest of the process, while
 * a lookup made to fail with failCall leaves nothing behind. The tree is read as JSON through
 * treeOf and as flat lists through getBackupServiceList. Given a backup's handle, its nodes also
 * carry lines read from that backup's database.
 */
#include <functional>

#include <qorv/systemd.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/option_tree.h>
#include <qorvconf-backup/routine.h>

#include "support/backup.h"

using namespace QORV::Backup;

namespace {

using Tree = OnFactoryAppliance;
using RoutineTable = OnFactoryAppliance;

Json::Value treeOf(_tag_qorv_confbkp* h, bool withShare) {
    Json::Value nodes;
    OptionTree(h, withShare).RestoreTreeGet(nodes);
    return nodes;
}

TEST_F(RoutineTable, IsFoundByExactNameAndByIndex) {
    ASSERT_EQ(ConfbkpOPSize(), 47U);
    for (unsigned i = 0; i < ConfbkpOPSize(); ++i) {
        // This compares addresses, so it also proves the names unique: a second entry of the same
        // name would yield the address of the first.
        EXPECT_EQ(ConfbkpOPGet(ConfbkpOPGet(i)->name), ConfbkpOPGet(i));
    }
    EXPECT_STREQ(ConfbkpOPGet(46U)->name, "router_conf");
    EXPECT_EQ(ConfbkpOPGet(47U), nullptr);
    EXPECT_EQ(ConfbkpOPGet("User"), nullptr);
}

// A process asks each support key once, so each model is a test of its own, set before anything asks.
TEST_F(RoutineTable, OneSupportKeySuffices) {
    // Of the four keys that the routine accepts, support_img_backupd is left on, and it is enough.
    // WithoutAnyOfItsKeysARoutineIsNotSupported turns off all four.
    for (const char* key : {"netbkp", "support_pendulo_server", "support_s2s_server"}) {
        setSupport(key, false);
    }
    EXPECT_TRUE(ConfbkpOPSupport("netbkp"));
}

// One run must not judge a service both ways, so an answer is kept; a lookup that failed gave none, and is asked again.
TEST_F(RoutineTable, ASupportKeyIsAnsweredOnceButAFailedLookupIsNotKept) {
    // The fault lasts for one lookup: the first question gets false, and the second asks again and
    // gets true. From then on the kept answer is used, so the lasting fault set further down
    // changes nothing and the journal stays empty.
    failCall("BRIKCSupportGet", {.times = 1});
    EXPECT_FALSE(ConfbkpOPSupport("group"));
    EXPECT_THAT(systemLog(), HasSubstr("BRIKCSupportGet(support_group) failed, qorverr=[0x0900"));
    EXPECT_TRUE(ConfbkpOPSupport("group"));
    standin::startJournal();
    failCall("BRIKCSupportGet");
    EXPECT_TRUE(ConfbkpOPSupport("group"));
    EXPECT_THAT(callsOf({"BRIKCSupportGet"}), IsEmpty());
}

TEST_F(RoutineTable, WithoutAnyOfItsKeysARoutineIsNotSupported) {
    for (const char* key : {"netbkp", "support_pendulo_server", "support_s2s_server", "support_img_backupd"}) {
        setSupport(key, false);
    }
    EXPECT_FALSE(ConfbkpOPSupport("netbkp"));
    EXPECT_FALSE(ConfbkpOPSupport("unknown"));
    // The text of the group of file services changes with what it contains; without netbkp it is
    // this one.
    EXPECT_EQ(treeOf(nullptr, true)[2]["text"], "tree:leaf_file_services");
}

TEST_F(RoutineTable, AChoiceOfAccountsBringsTheirServicesAlong) {
    const auto expand = [](const Texts& chosen) {
        const std::unique_ptr<BRIKSZLIST, decltype(&BRIKCSzListFree)> list(ServiceListAlloc(List(chosen)),
                                                                           BRIKCSzListFree);
        return textsOf(list.get());
    };
    // The companions are added for "user", and the result is sorted by name. In the next case
    // "pure" suppresses them and is itself dropped from the list.
    EXPECT_THAT(expand({"user", "share"}),
                ElementsAre("app_bandwidth", "app_privilege", "share", "user", "volume_quota"));
    EXPECT_THAT(expand({"pure", "user"}), ElementsAre("user"));
    EXPECT_THAT(expand({"cifs"}), ElementsAre("cifs"));
}

TEST_F(RoutineTable, AModelWithoutApplicationPrivilegesLeavesThemOut) {
    // The directory services count as accounts as well, so they bring companions along; only the
    // unsupported one is missing.
    setSupport("support_app_privilege", false);
    const std::unique_ptr<BRIKSZLIST, decltype(&BRIKCSzListFree)> list(
        ServiceListAlloc(List({"workgroup_domain_ldap"})), BRIKCSzListFree);
    EXPECT_THAT(textsOf(list.get()), ElementsAre("app_bandwidth", "volume_quota", "workgroup_domain_ldap"));
}

TEST_F(Tree, ListsThisSystemsServicesInOrder) {
    QORVCSystemdStart("pkgctl-Mistpool");
    List ids;
    ASSERT_TRUE(ConfigBackup::getBackupServiceList(ids.out()));
    // This is the order of the tree, which differs from that of the imports: here z9share comes
    // fourth, there it is last.
    EXPECT_EQ(
        textsOf(ids),
        standin::split(
            "user group share z9share workgroup_domain_ldap cifs afp nfs ftp file_svc_adv netbkp s2s network_general "
            "network_interface tc static_route firewall dos homeservice passwdstrength passwdexpiry snmp scheduler region "
            "update notification security tls_profile autoblock smartblock www_setting https_compression connectivity "
            "external_access reverse_proxy access_control_profile hvn_login_style terminal hopbridge ddns router_conf",
            " "));

    std::list<ConfigBackup::ConfigServiceInfo> services;
    ASSERT_TRUE(ConfigBackup::getBackupServiceList(services));
    EXPECT_THAT(services.back(), testing::FieldsAre("router_conf", "tree:leaf_routerconf", "connectivity"));

    const Json::Value tree = treeOf(nullptr, true);
    // The id of a group is made of its children's ids, joined by commas in their order.
    EXPECT_EQ(tree[0]["id"], "user,group,share");
    EXPECT_EQ(tree[2]["id"], "cifs,afp,nfs,ftp,file_svc_adv,netbkp");
}

TEST_F(Tree, FollowsWhatTheModelSupports) {
    EXPECT_EQ(treeOf(nullptr, true)[0]["text"], "confbackup:confbkp_user_group_share_privilege");
    EXPECT_EQ(treeOf(nullptr, false)[0]["text"], "confbackup:confbkp_user_group");
}

TEST_F(Tree, AModelWithoutGroupsAndLdapOffersLess) {
    // Without LDAP the second node falls back to the plain workgroup routine, which otherwise has
    // no node of its own.
    setSupport("support_group", false);
    setSupport("supportldap", false);
    const Json::Value tree = treeOf(nullptr, true);
    EXPECT_EQ(tree[0]["text"], "confbackup:confbkp_user_share");
    EXPECT_EQ(tree[1]["id"], "workgroup");
}

// What cannot be told is not taken for "not offered": the node stays, marked, so that a restore of everything takes it
// and its import, which asks again, can say that it failed. The next tree, whose lookups succeed, is whole.
TEST_F(Tree, AServiceWhoseSupportCannotBeToldIsOfferedAsIncomplete) {
    const auto incompleteIn = [](const Json::Value& tree) {
        Texts incomplete;
        // A lambda cannot call itself by its own name, hence the std::function. The recursion ends
        // at a node without children, since iterating over a null JSON value yields nothing.
        const std::function<void(const Json::Value&)> collect = [&](const Json::Value& nodes) {
            for (const Json::Value& node : nodes) {
                collect(node["children"]);
                if (node[kIncomplete].asBool()) {
                    incomplete.push_back(node["id"].asString());
                }
            }
        };
        collect(tree);
        return incomplete;
    };
    failCall("BRIKCSupportGet");
    const Json::Value tree = treeOf(nullptr, true);
    releaseCall("BRIKCSupportGet");

    // The matcher below counts duplicates, so each service must enter this list once. The loop
    // adds those whose routine has a support entry, and this one is put in by hand.
    Texts withSupportKeys = {"workgroup_domain_ldap"};  // stands for both directory services
    for (const std::string& service : servicesIn(tree)) {
        if (ConfbkpOPGet(service.c_str())->support) {
            withSupportKeys.push_back(service);
        }
    }
    EXPECT_THAT(incompleteIn(tree), testing::UnorderedElementsAreArray(withSupportKeys));
    EXPECT_THAT(withSupportKeys, testing::IsSupersetOf({"group", "nfs", "netbkp", "scheduler"}));
    EXPECT_THAT(incompleteIn(treeOf(nullptr, true)), IsEmpty());
}

TEST_F(Tree, AServiceCarriesItsLinesAndStaysWhenTheyCannotBeRead) {
    const Backup backup = Backup::withoutRows();
    Json::Value afp =
        parseJson(R"({"type": "service", "id": "afp", "text": "network:apple_subject", "field": "file_sharing",
        "children": [{"type": "info", "text": "network:apple_enable", "value_multi": "common:disabled"}]})");
    // With no row for AFP in the database the line reads as disabled, and the node is not marked
    // incomplete.
    EXPECT_EQ(treeOf(backup.open().get(), true)[2]["children"][1], afp);

    // A row that exists with a NULL value is different from a missing one: it cannot be read, so
    // the node loses its lines and is marked, but stays in its place.
    backup.sql("insert into confbkp_config_tb values('AFP_isEnableAFP', NULL)");
    afp.removeMember("children");
    afp[kIncomplete] = true;
    EXPECT_EQ(treeOf(backup.open().get(), true)[2]["children"][1], afp);
}

}  // namespace
