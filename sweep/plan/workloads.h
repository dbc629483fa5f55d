// The workloads the sweep can ask the program for, under names that say
// what the program is asked to do, with the program's options for each.
#pragma once

#include <string>
#include <vector>

namespace sweep {

struct WorkloadInfo {
    std::string name;
    std::vector<std::string> options;  // the program's options, in order
    bool scatterGather;                // many pages per request (-sgio)
    bool unbuffered;                   // opens the file without the cache
    bool replacesFile;                 // creates the file anew with zeros
    bool cachedRead;                   // a buffered read: --cache applies
    std::string reportKind;            // its report's line: "<kind> Throughput: ... MB/Sec."
    // Its pages drawn at random, as many requests as the file has pages:
    // some pages are read again within a run (ExpectedReReadShare).
    bool randomPages;
};

// Every workload, in the order of the table in --help.
const std::vector<WorkloadInfo>& AllWorkloads();

// The workload of that name, or nullptr.
const WorkloadInfo* FindWorkload(const std::string& name);

// The names, comma-separated, for messages.
std::string WorkloadNames();

}  // namespace sweep
