// How zuzuzavev-sweep, built without MPI, joins a world: started by hand it
// is a world of one; started by a launcher it cannot join the others, and
// each rank would run the whole sweep on its own, so it refuses.
#include <cstdlib>
#include <string>

#include "measure/world.h"

namespace sweep {

namespace {

// Whether the launcher numbered this process as its first rank, or gave it
// no number.
bool FirstRank() {
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
        const char* rank = std::getenv(name);
        if (rank != nullptr) return std::string(rank) == "0";
    }
    return true;
}

}  // namespace

std::unique_ptr<World> JoinWorld(std::string* refusal) {
    const char* launcher = LauncherVariable();
    if (launcher == nullptr) return WorldOfOne();
    refusal->clear();
    if (FirstRank()) {
        *refusal = std::string("started by mpirun or srun (") + launcher +
                   " is set), but this zuzuzavev-sweep is built without MPI: its ranks would each run the whole "
                   "sweep alone, not in concert. Start zuzuzavev-sweep-mpi instead (package zuzuzavev-mpi on "
                   "Debian), or start zuzuzavev-sweep by hand for one client";
    }
    return nullptr;
}

}  // namespace sweep
