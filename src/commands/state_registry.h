#pragma once
// The managed states of the run, reached by their type.
//
// Each state is created once at start-up, in the order the application
// registers it, and lives until the process ends. A state guards its own data
// (its own mutexes); the registry only hands out references.

#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace pagora {

class StateRegistry {
public:
    // Creates the state T (default-constructed) unless it exists already.
    template <typename T>
    T& manage() {
        auto found = m_states.find(std::type_index(typeid(T)));
        if (found != m_states.end()) return *static_cast<T*>(found->second.get());
        auto owned = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        T& ref = *static_cast<T*>(owned.get());
        m_states.emplace(std::type_index(typeid(T)), std::move(owned));
        m_order.push_back(std::type_index(typeid(T)));
        return ref;
    }

    // The state T; it must have been registered with manage().
    template <typename T>
    T& get() const {
        return *static_cast<T*>(m_states.at(std::type_index(typeid(T))).get());
    }

    template <typename T>
    bool has() const {
        return m_states.count(std::type_index(typeid(T))) != 0;
    }

    const std::vector<std::type_index>& order() const { return m_order; }

private:
    std::map<std::type_index, std::shared_ptr<void>> m_states;
    std::vector<std::type_index> m_order;
};

}  // namespace pagora
