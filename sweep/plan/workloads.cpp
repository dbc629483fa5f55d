/*
 * Holds the fixed table of workloads the sweep can ask for and looks rows up by name. The table is
 * built once, on first use, as a function-local static, so the references AllWorkloads returns and
 * the pointers FindWorkload returns stay valid for the rest of the run. Lookup scans in table
 * order, and WorkloadNames joins the names in that same order.
 */
#include "plan/workloads.h"

namespace sweep {

const std::vector<WorkloadInfo>& AllWorkloads() {
    // Fields are positional, in the order the comment below lists, so a new WorkloadInfo member
    // needs every row updated in that order.
    static const std::vector<WorkloadInfo> workloads = {
        // name, options, scatter/gather, unbuffered, replaces file, cached read, report, random pages
        {"read", {"-r"}, false, false, false, true, "Read", false},
        {"read-unbuffered", {"-r", "-unbuffered"}, false, true, false, false, "Read", false},
        {"write", {"-w"}, false, false, true, false, "Write", false},
        {"write-unbuffered", {"-w", "-unbuffered"}, false, true, true, false, "Write", false},
        {"write-through", {"-w", "-writethru"}, false, false, true, false, "Write", false},
        {"random-read", {"-r", "-ran"}, false, false, false, true, "Read", true},
        // The "Read with History" variant: -unbuffered only selects it, the
        // file is read through the cache.
        {"random-read-history", {"-r", "-ran", "-unbuffered"}, false, false, false, true, "Read", true},
        {"read-write", {"-rw"}, false, false, false, true, "Read/Write", true},
        {"scatter", {"-r", "-sgio"}, true, true, false, false, "Read", false},
        {"gather", {"-w", "-sgio"}, true, true, true, false, "Write", false},
    };
    return workloads;
}

const WorkloadInfo* FindWorkload(const std::string& name) {
    for (const WorkloadInfo& workload : AllWorkloads()) {
        // Exact, case-sensitive match; the result points into the static table.
        if (workload.name == name) return &workload;
    }
    return nullptr;
}

std::string WorkloadNames() {
    std::string names;
    for (const WorkloadInfo& workload : AllWorkloads()) {
        // The separator goes before every name but the first, so the list has no trailing comma:
        // "read, read-unbuffered, ...".
        if (!names.empty()) names += ", ";
        names += workload.name;
    }
    return names;
}

}  // namespace sweep
