#include <cstdlib>

#include "measure/world.h"

namespace sweep {

namespace {

class SingleWorld : public World {
public:
    int Rank() const override { return 0; }
    int Size() const override { return 1; }
    void Barrier() override {}
    void Broadcast(std::string*) override {}
    std::vector<std::string> Gather(const std::string& text) override { return {text}; }
    [[noreturn]] void Abort(int status) override { std::exit(status); }
};

}  // namespace

std::unique_ptr<World> WorldOfOne() { return std::make_unique<SingleWorld>(); }

// A build with MPI has its own in world_mpi.cpp.
#ifndef ZUZUZAVEV_SWEEP_MPI
std::unique_ptr<World> JoinWorld() { return WorldOfOne(); }
#endif

}  // namespace sweep
