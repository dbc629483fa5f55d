#include "plan/workloads.h"

namespace sweep {

const std::vector<WorkloadInfo>& AllWorkloads() {
    static const std::vector<WorkloadInfo> workloads = {
        // name, options, scatter/gather, unbuffered, replaces file, cached read, report
        {"read", {"-r"}, false, false, false, true, "Read"},
        {"read-unbuffered", {"-r", "-unbuffered"}, false, true, false, false, "Read"},
        {"write", {"-w"}, false, false, true, false, "Write"},
        {"write-unbuffered", {"-w", "-unbuffered"}, false, true, true, false, "Write"},
        {"write-through", {"-w", "-writethru"}, false, false, true, false, "Write"},
        {"random-read", {"-r", "-ran"}, false, false, false, true, "Read"},
        // The "Read with History" variant: -unbuffered only selects it, the
        // file is read through the cache.
        {"random-read-history", {"-r", "-ran", "-unbuffered"}, false, false, false, true, "Read"},
        {"read-write", {"-rw"}, false, false, false, true, "Read/Write"},
        {"scatter", {"-r", "-sgio"}, true, true, false, false, "Read"},
        {"gather", {"-w", "-sgio"}, true, true, true, false, "Write"},
    };
    return workloads;
}

const WorkloadInfo* FindWorkload(const std::string& name) {
    for (const WorkloadInfo& workload : AllWorkloads()) {
        if (workload.name == name) return &workload;
    }
    return nullptr;
}

std::string WorkloadNames() {
    std::string names;
    for (const WorkloadInfo& workload : AllWorkloads()) {
        if (!names.empty()) names += ", ";
        names += workload.name;
    }
    return names;
}

}  // namespace sweep
