// Who may use which application, and from which addresses. A negative result or NULL is a failure.
#pragma once

#include <qorv/strings.h>

enum RULE_TYPE : int { RULE_USER = 0, RULE_GROUP = 1, RULE_DEFAULT = 2 };

/// The store holds one rule for each type, id and application.
struct QORV_APPPRIV_RULE {
    RULE_TYPE type;
    unsigned id;  ///< The uid or gid; 0 for a default rule, which applies to everyone.
    char* app;
    BRIKSZLIST* allow;
    BRIKSZLIST* deny;
};

/// A list of rules. It owns its items.
struct BRIKCDLIST;

extern "C" {

/// A cleared rule, whose two lists are empty.
QORV_APPPRIV_RULE* BRIKAppPrivRuleAlloc();
/// Also frees the application's id and the lists. NULL is ignored.
void BRIKAppPrivRuleFree(QORV_APPPRIV_RULE* rule);

BRIKCDLIST* BRIKAppPrivDListAlloc();
void BRIKCDListFree(BRIKCDLIST* rules);
/// Appends a deep copy.
int BRIKCDListAppend(BRIKCDLIST* rules, const QORV_APPPRIV_RULE* rule);
/// Stops, and fails, at the first rule for which visit gives a negative result.
int BRIKCDListForEach(const BRIKCDLIST* rules, int (*visit)(const QORV_APPPRIV_RULE* rule, void* context),
                      void* context);

/// Append all rules of the store, or its default rules, in the order of type, id and application.
int BRIKAppPrivRuleList(BRIKCDLIST* rules);
int BRIKAppPrivRuleDefaultGet(BRIKCDLIST* rules);
/// Add or replace rules. One that is not valid leaves the store as it is.
int BRIKAppPrivRuleSet(const BRIKCDLIST* rules);
int BRIKAppPrivRuleSetOne(const QORV_APPPRIV_RULE* rule);
int BRIKAppPrivRuleDel(const BRIKCDLIST* rules);
/// Drop every rule of an account that exists.
int BRIKAppPrivUserDel(const char* name);
int BRIKAppPrivGroupDel(const char* name);

/// The applications that a new user may use, in a new list.
BRIKSZLIST* BRIKAppPrivGetDefault();
/// The applications that a privilege mask of the oldest systems allows, in a new list.
BRIKSZLIST* BRIKAppPrivConvertOld(unsigned mask);
}
