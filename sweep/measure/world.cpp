/*
 * Provides the world of one process, in which barrier and broadcast do nothing, gather returns the
 * process's own text and abort exits. It also tells from the environment whether a launcher
 * started the process.
 */
#include "measure/world.h"

#include <cstdlib>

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

const char* LauncherVariable() {
    // The first of these variables that is set is returned, in this order.
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
        if (std::getenv(name) != nullptr) return name;
    }
    return nullptr;
}

}  // namespace sweep
