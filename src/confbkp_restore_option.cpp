#include <utility>

#include <qorvconf-backup/option_tree.h>
#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/service/directory_service.h>

#include "confbkp_routine.h"
#include "util/features.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr const char* kFileServices[] = {"cifs", "afp", "nfs", "ftp", "file_svc_adv", "netbkp"};

constexpr const char* kNetworkServices[] = {"network_general", "network_interface", "tc",
                                            "static_route",    "firewall",          "dos"};

// clang-format off
constexpr const char* kOtherServices[] = {
    "homeservice", "passwdstrength", "passwdexpiry", "snmp", "scheduler", "region", "update", "notification",
    "security", "tls_profile", "autoblock", "smartblock", "www_setting", "https_compression", "connectivity",
    "external_access", "reverse_proxy", "access_control_profile", "hvn_login_style", "terminal", "hopbridge", "ddns",
    "router_conf",
};
// clang-format on

Json::Value category(OptionTree& tree, const char* label, std::span<const char* const> services) {
    Json::Value node = OptionTree::NodeCategoryCreate(label);
    for (const char* service : services) {
        tree.ServiceNodeAppend(service, node);
    }
    OptionTree::CategoryIdSetByChildren(node);
    return node;
}

Json::Value accountCategory(OptionTree& tree, bool withShare) {
    constexpr const char* kServices[] = {"user", "group", "share"};
    Json::Value node = category(tree, "confbackup:confbkp_user_group_share_privilege",
                                std::span(kServices, std::size(kServices) - (withShare ? 0 : 1)));
    if (node["id"] == "user,group") {
        node["text"] = "confbackup:confbkp_user_group";
    } else if (node["id"] == "user,share") {
        node["text"] = "confbackup:confbkp_user_share";
    }
    // Only the running package can take its settings back. A state that cannot be read is offered, so that the import,
    // which asks again, can say that it failed.
    if (withShare && !isHybridShareRunning().isAbsent()) {
        tree.ServiceNodeAppend("z9share", node);
    }
    return node;
}

Json::Value fileCategory(OptionTree& tree) {
    Json::Value node = category(tree,
                                routineSupport(ConfbkpOPGet("netbkp")).isFound() ? "confbackup:confbkp_data_service"
                                                                                 : "tree:leaf_file_services",
                                kFileServices);
    tree.ServiceNodeAppend("s2s", node);
    return node;
}

void markIncomplete(Json::Value& parent, const char* service) {
    for (Json::Value& child : parent["children"]) {
        if (child["id"] == service) {
            child[kIncomplete] = true;
        }
    }
}

bool pushMember(const Json::Value& service, const char* member, BRIKSZLIST** list) {
    if (BRIKCSzListPush(list, service[member].asString().c_str()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCSzListPush() failed");
        return false;
    }
    return true;
}

}  // namespace

OptionTree::OptionTree(_tag_qorv_confbkp* h, bool withShare)
    : _root(NodeCategoryCreate("confbackup:confbkp_all")), _handle(h) {
    _root["children"].append(accountCategory(*this, withShare));

    // Where the directory services cannot be told, the node for both is offered as incomplete: its import asks again,
    // and fails the service.
    const Answer<> hasDirectories = supportsDomainAndLdap();
    if (!hasDirectories.isAbsent()) {
        ServiceNodeAppend("workgroup_domain_ldap", _root);
        if (hasDirectories.isUnknown()) {
            markIncomplete(_root, "workgroup_domain_ldap");
        }
    } else if (!h || !QORVConfbkpIsEnableDomain(h)) {
        ServiceNodeAppend("workgroup", _root);
    }

    _root["children"].append(fileCategory(*this));
    if (Json::Value network = category(*this, "confbackup:confbackup_network", kNetworkServices);
        !network["children"].empty()) {
        _root["children"].append(network);
    }
    _root["children"].append(category(*this, "confbackup:confbkp_other", kOtherServices));
}

void OptionTree::RestoreTreeGet(Json::Value& out) {
    out = _root["children"];
}

int OptionTree::BackupServiceList(BRIKSZLIST** ids, BRIKSZLIST** texts, BRIKSZLIST** fields) {
    if (ServiceAdd(_root, ids, texts, fields) < 0) {
        LOG_ERROR("ServiceAdd() failed");
        return -1;
    }
    return 0;
}

Json::Value OptionTree::NodeCategoryCreate(const char* label) {
    Json::Value node;
    node["type"] = "category";
    node["text"] = orEmpty(label);
    return node;
}

bool OptionTree::ServiceNodeAppend(const char* name, Json::Value& parent) try {
    const auto* routine = ConfbkpOPGet(name);
    if (!routine) {
        LOG_ERROR("Unknown service=[%s]", orEmpty(name));
        return false;
    }
    // A service whose support cannot be told is offered as incomplete, as one whose lines cannot be read: a restore of
    // everything takes it, and its import, which asks again, says that it failed.
    const Answer<> support = routineSupport(routine);
    if (support.isAbsent()) {
        return false;
    }
    Json::Value lines;
    ServiceNode lineWriter(&lines);
    const int listed = _handle && routine->listFn ? routine->listFn(_handle, lineWriter) : kListPresent;
    if (listed == kListAbsent) {
        return true;
    }
    Json::Value node;
    node["type"] = "service";
    node["id"] = name;
    node["text"] = orEmpty(routine->label);
    node["field"] = routine->category;
    if (!lines.empty()) {
        node["children"] = std::move(lines);
    }
    // Held but not read whole: a restore of everything takes it, and its import says what fails.
    if (listed == kListError || support.isUnknown()) {
        node[kIncomplete] = true;
    }
    parent["children"].append(std::move(node));
    return true;
} catch (...) {
    return failOnException(false);
}

void OptionTree::CategoryIdSetByChildren(Json::Value& category) try {
    std::string id;
    for (const Json::Value& child : category["children"]) {
        id += (id.empty() ? "" : ",") + child["id"].asString();
    }
    category["id"] = id;
} catch (...) {
    logException();
}

int OptionTree::ServiceAdd(Json::Value& node, BRIKSZLIST** ids, BRIKSZLIST** texts, BRIKSZLIST** fields) try {
    // Looked at through a const view, so that reading a member that is absent adds none.
    if (!node.isMember("children")) {
        return 0;
    }
    for (Json::Value& child : node["children"]) {
        if (std::as_const(child)["type"] != "service") {
            if (ServiceAdd(child, ids, texts, fields) < 0) {
                LOG_ERROR("ServiceAdd() failed");
                return -1;
            }
        } else if (!pushMember(child, "id", ids) || (texts && *texts && !pushMember(child, "text", texts)) ||
                   (fields && *fields && !pushMember(child, "field", fields))) {
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
