// The built sweep's best subcommand searching a small grid on a small real
// file, in a temporary directory: the answer it prints, and its CSV, JSON
// and chart, which must tell the same story.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "measure/process.h"
#include "output/results.h"
#include "stats/statistics.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace {

class SweepBestTest : public TempDirTest {
protected:
    SweepOutcome Best(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "best");
        return RunSweep(arguments);
    }
};

using Key = std::pair<int64_t, int64_t>;  // page size, pages per request

TEST_F(SweepBestTest, SmallScatterGridThroughCsvAndJson) {
    const std::string file = PathOf("test.dat");
    const SweepOutcome outcome = Best({file, "--filesize", "4m", "--pagesize", "4k..16k", "--numpages", "1..4", "--seed",
                                  "3", "--csv", PathOf("b.csv"), "--json", PathOf("b.json"), "--svg", PathOf("b.svg")});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("best: 9 candidates, 1 run each first, at most 27 runs\n"), std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("\nstopped: "), std::string::npos) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(file));  // the sweep made it, and removed it

    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("b.csv"));
    std::map<Key, std::vector<double>> samples;
    for (const sweep::RunRecord& run : runs) {
        EXPECT_TRUE(run.ok) << run.error;
        EXPECT_FALSE(run.warmup);
        EXPECT_EQ(run.point.workload, "scatter");
        EXPECT_EQ(run.point.fileSize, 4 << 20);
        EXPECT_NE(run.command.find("-sgio"), std::string::npos);
        samples[{run.point.pageSize, run.point.pagesPerRequest}].push_back(run.mbPerS);
    }
    EXPECT_EQ(samples.size(), 9u);  // every candidate ran at least once
    EXPECT_LE(runs.size(), 27u);

    std::ifstream in(PathOf("b.json"));
    const nlohmann::json json = nlohmann::json::parse(in);
    const nlohmann::json& winner = json["winner"];
    ASSERT_TRUE(winner.is_object()) << json.dump(1);
    EXPECT_EQ(winner["workload"], "scatter");
    const Key key{winner["page_size"].get<int64_t>(), winner["pages_per_request"].get<int64_t>()};
    ASSERT_EQ(samples.count(key), 1u);
    EXPECT_DOUBLE_EQ(winner["median_mb_per_s"].get<double>(), sweep::Median(samples[key]));
    EXPECT_EQ(winner["runs"].get<size_t>(), samples[key].size());
    EXPECT_EQ(winner["runs_spent"].get<size_t>(), runs.size());
    const std::set<std::string> reasons = {"one-left", "within-tolerance", "max-runs"};
    EXPECT_EQ(reasons.count(winner["stop_reason"].get<std::string>()), 1u) << winner["stop_reason"];
    EXPECT_EQ(json["search"]["stop_reason"], winner["stop_reason"]);
    EXPECT_EQ(json["search"]["grid_runs"].get<size_t>(), 9u * 6);  // at run's default runs a point

    // A winner only when the runs told it apart; else the undecided, named
    // as such on the console and in the JSON.
    const bool decided = winner["decided"].get<bool>();
    const std::string answer = decided ? "\nwinner: scatter 4m/" : "\nundecided";
    EXPECT_NE(outcome.output.find(answer), std::string::npos) << outcome.output;
    EXPECT_EQ(winner["undecided_among"].empty(), decided) << json.dump(1);

    // The points: the runs of run's JSON, and what became of each.
    ASSERT_EQ(json["points"].size(), 9u);
    size_t winners = 0;
    size_t undecided = 0;
    double fastestLeft = 0;
    double fastestOther = 0;
    for (const nlohmann::json& point : json["points"]) {
        const Key k{point["page_size"].get<int64_t>(), point["pages_per_request"].get<int64_t>()};
        EXPECT_EQ(point["runs"].size(), samples[k].size());
        const std::string status = point["race"]["status"];
        winners += status == "winner" ? 1 : 0;
        undecided += status == "undecided" ? 1 : 0;
        EXPECT_EQ(status == "winner", decided && k == key);
        EXPECT_EQ(point["race"]["dropped_by"].is_string(), status == "dropped");
        if (k == key) continue;
        fastestOther = std::max(fastestOther, sweep::Median(samples[k]));
        if (status != "dropped") fastestLeft = std::max(fastestLeft, sweep::Median(samples[k]));
    }
    EXPECT_EQ(winners, decided ? 1u : 0u);
    EXPECT_EQ(undecided, winner["undecided_among"].size());

    // The chart of the candidates' runs: the heat map of page size x pages.
    const std::string svg = ReadWholeFile(PathOf("b.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    // The runner-up: the fastest of the others left at the end, or of all
    // the others when none is; the ratio theirs.
    ASSERT_TRUE(winner["runner_up"].is_object());
    const double runnerUp = fastestLeft > 0 ? fastestLeft : fastestOther;
    EXPECT_DOUBLE_EQ(winner["runner_up"]["median_mb_per_s"].get<double>(), runnerUp);
    EXPECT_NEAR(winner["ratio_to_runner_up"].get<double>(), sweep::Median(samples[key]) / runnerUp, 1e-9);
}

TEST_F(SweepBestTest, DryRunListsTheCandidatesAndRunsNothing) {
    const std::string file = PathOf("test.dat");
    const SweepOutcome outcome = Best({file, "--filesize", "64k", "--pagesize", "4k..32k", "--numpages", "1,4",
                                  "--csv", PathOf("b.csv"), "--dry-run"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // 32k x 4 = 128k does not divide 64k: left out.
    EXPECT_NE(outcome.output.find("best: 7 candidates"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("left out: scatter 64k/32kx4"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("candidate: scatter 64k/16kx4 (64.0 KiB a request)\n"), std::string::npos)
        << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(PathOf("b.csv")));
}

TEST_F(SweepBestTest, StopsWhenItsRunsAreSpent) {
    const SweepOutcome outcome = Best({PathOf("test.dat"), "--filesize", "1m", "--pagesize", "4k..16k", "--numpages",
                                  "1..4", "--max-runs", "4", "--seed", "1", "--json", PathOf("b.json"), "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("stopped: --max-runs spent, after 4 runs"), std::string::npos) << outcome.output;
    std::ifstream in(PathOf("b.json"));
    const nlohmann::json json = nlohmann::json::parse(in);
    EXPECT_EQ(json["winner"]["stop_reason"], "max-runs");
    EXPECT_EQ(json["winner"]["runs_spent"], 4);
}

TEST_F(SweepBestTest, NumpagesIsRefusedForAWorkloadOfSinglePages) {
    const SweepOutcome outcome = Best({PathOf("test.dat"), "--workload", "read", "--numpages", "4"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.output.find("--numpages"), std::string::npos) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(PathOf("test.dat")));
}

TEST_F(SweepBestTest, AnOutputThatCannotBeWrittenStopsItBeforeAnythingRuns) {
    for (const char* option : {"--csv", "--json", "--svg"}) {
        const SweepOutcome outcome = Best({PathOf("test.dat"), "--filesize", "1m", option, PathOf("missing/out")});
        EXPECT_EQ(outcome.status, 2) << option << outcome.output;
        EXPECT_FALSE(std::filesystem::exists(PathOf("test.dat"))) << option;
    }
}

#ifndef _WIN32
// best --metric p99: the race is won by the lowest latency, here the
// smallest page (whose MB/s is the lowest of the three); every run's row
// has its latency, and no trace is left behind.
TEST_F(SweepBestTest, MetricP99WinsByTheLowestLatency) {
    const std::string script = UniformLatencyProgram(
        PathOf("program.sh"),
        "case \" $* \" in *\" -pagesize 4096 \"*) base=20000 ;; *) base=60000 ;; esac\nns=$((base + $$ % 97))");
    std::filesystem::create_directory(PathOf("tmp"));
    const sweep::ProcessOutcome outcome = sweep::RunProcess(
        {BuildPath(ZUZUZAVEV_SWEEP), "best", PathOf("t.dat"), "--program", script, "--workload", "read", "--filesize",
         "1m", "--pagesize", "4k,8k,16k", "--cache", "warm", "--metric", "p99", "--seed", "3", "--csv", PathOf("b.csv"),
         "--json", PathOf("b.json")},
        300, sweep::kOutputCap, {"TMPDIR=" + PathOf("tmp")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find(", won by the lowest p99 latency\n"), std::string::npos) << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output,
                                  std::regex("\nwinner: read 1m/4k warm \\(4.0 KiB a request\\): p99 20\\.[01] us, "
                                             "[0-9.]+% CI 20\\.[01]-20\\.[01], [0-9]+ runs, [0-9.]+ MB/s\n")))
        << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex("; runner-up/winner p99 (2\\.9[89]|3\\.00)[0-9]\n")))
        << outcome.output;  // 60 us over 20 us, each a little spread
    for (const sweep::RunRecord& run : ReadRuns(PathOf("b.csv"))) {
        EXPECT_TRUE(run.latency.measured);
        // The script's latency is its base plus 0 to 96 ns.
        const double base = run.point.pageSize == 4096 ? 20 : 60;
        EXPECT_GE(run.latency.p99Us, base);
        EXPECT_LT(run.latency.p99Us, base + 0.1);
    }
    std::ifstream in(PathOf("b.json"));
    const nlohmann::json json = nlohmann::json::parse(in);
    EXPECT_EQ(json["search"]["metric"], "p99");
    EXPECT_EQ(json["winner"]["page_size"], 4096);
    EXPECT_GE(json["winner"]["median_p99_us"].get<double>(), 20);
    EXPECT_LT(json["winner"]["median_p99_us"].get<double>(), 20.1);
    EXPECT_LE(json["winner"]["p99_ci_low_us"].get<double>(), json["winner"]["median_p99_us"].get<double>());
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("tmp")));
}
#endif

}  // namespace
