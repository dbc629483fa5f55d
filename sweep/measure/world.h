// The processes of a sweep that runs in concert: under mpirun or srun every
// process is one rank of the world, rank 0 leads. Each executable joins the
// world its own way: zuzuzavev-sweep-mpi with world_mpi.cpp, zuzuzavev-sweep
// (without MPI, and on Windows) with world_single.cpp; the rest is shared.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sweep {

class World {
public:
    virtual ~World() = default;
    virtual int Rank() const = 0;  // from 0
    virtual int Size() const = 0;
    // Returns once every rank has called it.
    virtual void Barrier() = 0;
    // Rank 0's text, given to every rank in *text.
    virtual void Broadcast(std::string* text) = 0;
    // Every rank's text, in rank order, on rank 0; empty on the others.
    virtual std::vector<std::string> Gather(const std::string& text) = 0;
    // Ends every rank of the world at once with status.
    [[noreturn]] virtual void Abort(int status) = 0;
};

// A world of this process alone.
std::unique_ptr<World> WorldOfOne();

// The variable by which a launcher said that it started this process as
// one rank of a job: Open MPI's mpirun sets OMPI_COMM_WORLD_SIZE, process
// managers speaking PMIx or PMI (Slurm's srun, among others) theirs. Null
// for a process started by hand.
const char* LauncherVariable();

// The world this process belongs to: the launcher's (mpirun, srun) when it
// started the process, else a world of one. Call it once; the world ends
// when the pointer is destroyed. An executable without MPI cannot join a
// launcher's world: it returns null then, and sets *refusal to what to run
// instead on the launcher's first rank alone (empty on the others), so
// that it is said once.
std::unique_ptr<World> JoinWorld(std::string* refusal);

}  // namespace sweep
