#pragma once
// The class table of a map: natural-order class code -> display name, with the
// lookups of a hash table of strings.
//
// Every map read starts its table from the same fixed rows, and a map adds
// only a row or two of its own. Copying the fixed rows into each map cost more
// than the rest of reading a small map, so a table refers to one shared,
// never-changed set of rows and keeps only the rows it adds itself. The
// shared rows are never written through a table: changing one of them first
// gives the table a copy of its own.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace H1 {

class ClassTable {
public:
    using Rows = std::unordered_map<std::string, std::string>;
    using value_type = Rows::value_type;

    ClassTable() = default;
    ClassTable(std::initializer_list<value_type> rows) : own_(rows) {}
    // Exactly these rows, none shared.
    ClassTable& operator=(std::initializer_list<value_type> rows);

    // Exactly the rows of `rows`, which must outlive the table and never change.
    void shareRows(const Rows& rows);

    // The row of `key`, or end() (null) when there is none. Keys compare byte for byte.
    const value_type* find(const std::string& key) const;
    const value_type* end() const { return nullptr; }
    std::size_t count(const std::string& key) const { return find(key) != nullptr ? 1 : 0; }
    // The display name of `key`; throws std::out_of_range when there is none.
    const std::string& at(const std::string& key) const;
    // The display name of `key`, a new empty row when there is none.
    std::string& operator[](const std::string& key);

    // Calls f(code, name) for every row, shared rows first.
    template <class F>
    void forEach(F&& f) const {
        if (shared_ != nullptr)
            for (const auto& [code, name] : *shared_) f(code, name);
        for (const auto& [code, name] : own_) f(code, name);
    }

    std::size_t size() const { return (shared_ != nullptr ? shared_->size() : 0) + own_.size(); }
    bool empty() const { return size() == 0; }
    void clear();

private:
    // The shared rows into a table of our own, so a shared row can change.
    void unshare();

    const Rows* shared_ = nullptr;
    Rows own_;  // never a key of *shared_
};

}  // namespace H1
