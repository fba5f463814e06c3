#pragma once
// A stable sort of a key array that carries parallel arrays along with it.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace platform {

// The permutation that sorts `keys` ascending, stably: element k is the old index
// of the key that ends up at k.
template <typename Key>
std::vector<std::size_t> sortingPermutation(const std::vector<Key>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

template <typename T>
void applyPermutation(std::vector<T>& values, const std::vector<std::size_t>& order) {
    std::vector<T> sorted;
    sorted.reserve(order.size());
    for (std::size_t index : order) sorted.push_back(std::move(values[index]));
    values = std::move(sorted);
}

// Sorts `keys` ascending (stable) and reorders every parallel array the same way.
// Every parallel array must be as long as `keys`.
template <typename Key, typename... Parallel>
void sortWithParallel(std::vector<Key>& keys, std::vector<Parallel>&... parallel) {
    const std::vector<std::size_t> order = sortingPermutation(keys);
    applyPermutation(keys, order);
    (applyPermutation(parallel, order), ...);
}

}  // namespace platform
