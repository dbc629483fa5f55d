// How zuzuzavev-sweep-mpi joins a world: the launcher's, through MPI.
#include <cstdlib>

// MPI's C interface only: without these, a C++ compiler gets the old C++
// bindings too, which only the MPI C++ library provides.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include "measure/world.h"

namespace sweep {

namespace {

class MpiWorld : public World {
public:
    MpiWorld() {
        MPI_Init(nullptr, nullptr);
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
    }
    ~MpiWorld() override { MPI_Finalize(); }
    MpiWorld(const MpiWorld&) = delete;
    MpiWorld& operator=(const MpiWorld&) = delete;

    int Rank() const override { return rank_; }
    int Size() const override { return size_; }
    void Barrier() override { MPI_Barrier(MPI_COMM_WORLD); }

    void Broadcast(std::string* text) override {
        unsigned long long length = text->size();
        MPI_Bcast(&length, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
        text->resize(static_cast<size_t>(length));
        if (length > 0) MPI_Bcast(&(*text)[0], static_cast<int>(length), MPI_CHAR, 0, MPI_COMM_WORLD);
    }

    std::vector<std::string> Gather(const std::string& text) override {
        int length = static_cast<int>(text.size());
        std::vector<int> lengths(rank_ == 0 ? static_cast<size_t>(size_) : 0);
        MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
        std::vector<int> offsets(lengths.size());
        int total = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            offsets[i] = total;
            total += lengths[i];
        }
        std::string all(static_cast<size_t>(total), '\0');
        MPI_Gatherv(text.data(), length, MPI_CHAR, &all[0], lengths.data(), offsets.data(), MPI_CHAR, 0,
                    MPI_COMM_WORLD);
        std::vector<std::string> texts;
        for (size_t i = 0; i < lengths.size(); ++i) {
            texts.push_back(all.substr(static_cast<size_t>(offsets[i]), static_cast<size_t>(lengths[i])));
        }
        return texts;
    }

    [[noreturn]] void Abort(int status) override {
        MPI_Abort(MPI_COMM_WORLD, status);
        std::exit(status);
    }

private:
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace

// A sweep started by hand does not start MPI at all, and so runs exactly as
// zuzuzavev-sweep does.
std::unique_ptr<World> JoinWorld(std::string*) {
    if (LauncherVariable() != nullptr) return std::make_unique<MpiWorld>();
    return WorldOfOne();
}

}  // namespace sweep
