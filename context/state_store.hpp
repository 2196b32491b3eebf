// A store of at most one object of each type, behind a lock of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace kestrovia::context {

class StateStore {
  public:
    StateStore() = default;
    // Moving takes the objects, leaving `other` empty, but not the lock: the
    // moved-to store keeps a fresh, unlocked one of its own.
    StateStore(StateStore&& other) noexcept;
    StateStore& operator=(StateStore&& other) noexcept;
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;
    ~StateStore() = default;

    // Stores `value` as the store's T unless it holds one already; says
    // whether it did. The object already there is kept.
    template <class T>
    bool set(T value);

    // The store's T, or null. Objects are never replaced or removed, so the
    // pointer stays valid as long as the store; the lock guards only the
    // store, not the object.
    template <class T>
    T* try_get();
    template <class T>
    const T* try_get() const;

    std::size_t size() const;
    bool empty() const { return size() == 0; }

  private:
    using Object = std::unique_ptr<void, void (*)(void*)>;

    template <class T>
    static void release(void* object) {
        delete static_cast<T*>(object);
    }

    bool insert(std::type_index type, Object object);
    void* find(std::type_index type) const;

    mutable std::mutex mutex_;
    // std::hash<std::type_index> has no random keys.
    std::unordered_map<std::type_index, Object> objects_;
};

template <class T>
bool StateStore::set(T value) {
    // Made before the lock is taken; dropped again if the store has a T.
    Object object(new T(std::move(value)), &release<T>);
    return insert(std::type_index(typeid(T)), std::move(object));
}

template <class T>
T* StateStore::try_get() {
    return static_cast<T*>(find(std::type_index(typeid(T))));
}

template <class T>
const T* StateStore::try_get() const {
    return static_cast<const T*>(find(std::type_index(typeid(T))));
}

}  // namespace kestrovia::context
