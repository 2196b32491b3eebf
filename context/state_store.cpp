/*
 * Carries out the type-keyed store's locked work: each operation holds the store's mutex for
 * exactly one access to its map.
 */
#include "context/state_store.hpp"

namespace kestrovia::context {

StateStore::StateStore(StateStore&& other) noexcept {
    // Only the source is locked, because the store being built cannot yet be reached from another
    // thread.
    const std::lock_guard lock(other.mutex_);
    objects_ = std::move(other.objects_);
    // Clearing leaves the source truly empty instead of in an unspecified moved-from state.
    other.objects_.clear();
}

StateStore& StateStore::operator=(StateStore&& other) noexcept {
    if (this != &other) {
        // scoped_lock takes both mutexes without deadlock, whatever order other threads lock them
        // in.
        const std::scoped_lock lock(mutex_, other.mutex_);
        objects_ = std::move(other.objects_);
        other.objects_.clear();
    }
    return *this;
}

std::size_t StateStore::size() const {
    const std::lock_guard lock(mutex_);
    return objects_.size();
}

bool StateStore::insert(std::type_index type, Object object) {
    const std::lock_guard lock(mutex_);
    // When the type is already present, try_emplace leaves `object` in place, and its deleter
    // frees it on return.
    return objects_.try_emplace(type, std::move(object)).second;
}

void* StateStore::find(std::type_index type) const {
    const std::lock_guard lock(mutex_);
    const auto at = objects_.find(type);
    return at == objects_.end() ? nullptr : at->second.get();
}

}  // namespace kestrovia::context
