// qorvddnsinfo --set-record-disable PROVIDER: switches off the DDNS records of one provider.

#include <cstdio>
#include <cstdlib>

#include <qorv/keyfile.h>
#include <standin/control.h>
#include <standin/ddns.h>
#include <standin/network_config.h>

int main(int argc, char** argv) {
    if (!standin::isInAppliance() || argc != 3 || std::string_view(argv[1]) != "--set-record-disable") {
        std::fputs("usage, inside an appliance: qorvddnsinfo --set-record-disable PROVIDER\n", stderr);
        return EXIT_FAILURE;
    }
    for (const std::string& record : standin::enabledDdnsRecords("provider", argv[2])) {
        if (BRIKCFileSetSectionValue(standin::kDdnsFile, record.c_str(), "enable", "no") < 0) {
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
