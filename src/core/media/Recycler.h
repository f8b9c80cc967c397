#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vistrel::media {

// Objects handed out as shared references that come back for reuse when the last holder lets
// go, so a pipeline allocates its pictures once. The recycler's state outlives the recycler while
// objects are out (they are freed once it is gone). Thread-safe.
template <class T>
class Recycler {
public:
    explicit Recycler(std::size_t capacity) : state_(std::make_shared<State>()) {
        state_->capacity = capacity;
    }

    // A returned object that `reusable` accepts (e.g. nothing else still references its pixels),
    // or null.
    template <class Reusable>
    std::unique_ptr<T> take(Reusable reusable) {
        std::lock_guard lock(state_->mutex);
        auto& list = state_->free;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (reusable(**it)) {
                std::unique_ptr<T> object = std::move(*it);
                list.erase(it);
                return object;
            }
        }
        return nullptr;
    }

    // Shares `object`; it comes back here when the last holder lets go (beyond `capacity` waiting
    // objects, it is freed).
    std::shared_ptr<T> share(std::unique_ptr<T> object) const {
        std::weak_ptr<State> weak = state_;
        return std::shared_ptr<T>(object.release(), [weak](T* done) {
            std::unique_ptr<T> owned(done);
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                if (state->free.size() < state->capacity) state->free.push_back(std::move(owned));
            }
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::size_t capacity = 0;
        std::vector<std::unique_ptr<T>> free;
    };
    std::shared_ptr<State> state_;
};

}  // namespace vistrel::media
