// The processes of a sweep that runs in concert: under mpirun or srun every
// process is one rank of the world, rank 0 leads. One implementation per
// build: world_mpi.cpp (MPI) and world_single.cpp (a world of one, for
// builds without MPI and for Windows).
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

// The world this process belongs to: the launcher's (mpirun, srun) when it
// started the process and the build has MPI, else a world of one. Call it
// once; the world ends when the pointer is destroyed.
std::unique_ptr<World> JoinWorld();

}  // namespace sweep
