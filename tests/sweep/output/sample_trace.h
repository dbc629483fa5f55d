// A trace as the program writes it for "read t.dat 1m/8k": 128 requests,
// timed from 5 s to 5.01 s on its clock. The sweep's tests read it as the
// program's own.
#pragma once

inline const char kSampleTrace[] = R"({
  "format": "zuzuzavev-trace", "version": 1, "workload": "sequential-read",
  "settings": {"file": "t.dat", "file_size": 1048576, "page_size": 8192, "pages_per_request": 1,
               "sequential": true, "unbuffered": false, "write_through": false, "sgio": false,
               "debug": false, "detailed_debug": false},
  "counter_frequency": 1000000000,
  "span": {"start_monotonic_ns": 5000000000, "end_monotonic_ns": 5010000000,
           "start_wall_ns": 1700000000000000000, "end_wall_ns": 1700000000010000000, "elapsed_ns": 10000000},
  "requests": 128, "bytes": 1048576,
  "histogram_layout": {"exact_below_ns": 256, "sub_buckets_per_doubling": 128, "top_ns": 1099511627776},
  "interval_ns": 131072, "intervals": 2,
  "reads": {"requests": 128, "bytes": 1048576,
            "duration_ns": {"min": 70000, "max": 90000, "mean": 78125.0, "sum": 10000000},
            "histogram": [[69632, 70144, 100], [89088, 90112, 28]],
            "bytes_per_interval": [524288, 524288]}
})";
