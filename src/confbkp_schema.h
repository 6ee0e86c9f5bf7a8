// The tables of a backup database. Backups in the field depend on every name and on the order of the columns.
#pragma once

namespace confbkp {

/// Leaves its transaction open.
inline constexpr char kSchemaScript[] =
    "PRAGMA synchronous=OFF;BEGIN TRANSACTION;"
    "create table confbkp_config_tb(key TEXT, value TEXT);"
    "create table confbkp_user_tb(name TEXT, uid INTEGER, gid INTEGER, description TEXT, mail TEXT, passwd TEXT, "
    "LMPW TEXT, NTPW TEXT, disallowChPasswd INTEGER, expire INTEGER, authType INTEGER, pwd_no_expiry INTEGER);"
    "create table confbkp_user_set_volume_quota_tb(auth_from INTEGER, uid INTEGER, volume INTEGER, quota INTEGER);"
    "create table confbkp_user_set_share_quota_tb(auth_from INTEGER, uid INTEGER, share_name TEXT, quota INTEGER);"
    "create table confbkp_user_quota_tb(user_name TEXT, volume INTEGER, quota INTEGER);"
    "create table confbkp_user_share_quota_tb(user_name TEXT, share_name TEXT, quota INTEGER);"
    "create table confbkp_user_bandwidth_table(user_name TEXT, protocol_type INTEGER, state INTEGER, "
    "upload_rate INTEGER, download_rate INTEGER, upload_rate2 INTEGER, download_rate2 INTEGER, schedule_plan TEXT);"
    "create table confbkp_user_delegation_table(id TEXT, priv TEXT);"
    "create table confbkp_group_tb(name TEXT, gid INTEGER, description TEXT);"
    "create table confbkp_group_member_list_tb(group_name TEXT, member_name TEXT);"
    "create table confbkp_group_set_volume_quota_tb(auth_from INTEGER, gid INTEGER, volume INTEGER, quota INTEGER);"
    "create table confbkp_group_set_share_quota_tb(auth_from INTEGER, gid INTEGER, share_name TEXT, quota INTEGER);"
    "create table confbkp_group_volume_quota_tb(gid INTEGER, volume INTEGER, quota INTEGER);"
    "create table confbkp_group_share_quota_tb(gid INTEGER, share_name TEXT, quota INTEGER);"
    "create table confbkp_group_bandwidth_table(user_name TEXT, protocol_type INTEGER, state INTEGER, "
    "upload_rate INTEGER, download_rate INTEGER, upload_rate2 INTEGER, download_rate2 INTEGER, schedule_plan TEXT);"
    "create table confbkp_group_delegation_table(id TEXT, priv TEXT);"
    "create table confbkp_app_advanced_privilege_tb(Type INTEGER, ID INTEGER, App varchar(50), AllowIP TEXT, "
    "DenyIP TEXT, unique(Type,ID,App));"
    "create table confbkp_volume_tb(vid INTEGER, location INTEGER, fstype INTEGER, mount_point TEXT);"
    "create table confbkp_share_tb(share_name TEXT, description TEXT, path TEXT, notHideShare INTEGER, "
    "ShareStatus INTEGER, FTPPrivilege INTEGER, fType INTEGER, EncKeyLen INTEGER, acl_archive INTEGER, acl TEXT, "
    "acl_size INTEGER, quota INTEGER, adv_setting INTEGER);"
    "create table confbkp_share_privilege_id_tb(share_name TEXT, user_or_group TEXT, id INTEGER, name TEXT, "
    "privilege TEXT);"
    "create table confbkp_share_nfs_rule_tb(share_path TEXT, host TEXT, privilege INTEGER, root_squash INTEGER, "
    "sync INTEGER, insecure INTEGER, sys INTEGER, krb5 INTEGER, krb5i INTEGER, krb5p INTEGER);"
    "create table confbkp_nfs_idmap_tb(key TEXT, value TEXT);"
    "create table confbkp_smartblock_table(key TEXT, value TEXT);"
    "create table confbkp_scheduler_table(id TEXT, json_config TEXT);";

}  // namespace confbkp
