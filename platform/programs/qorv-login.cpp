// qorv-login: logs the appliance in to the sample online account, as its owner would in the user interface.

#include <cstdio>
#include <cstdlib>

#include <standin/control.h>
#include <standin/online.h>

int main() {
    if (!standin::isInAppliance() || !standin::logInOnline()) {
        std::fputs("qorv-login: cannot log in; run me through scripts/appliance\n", stderr);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
