/*
 * Keeps one shared ServiceHosts object, created on the first call.
 */
#include "app/ServiceHosts.h"

ServiceHosts& Hosts() {
    static ServiceHosts hosts;
    return hosts;
}
