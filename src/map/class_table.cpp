/*
 * Lookups try the shared rows first and then the table's own, and since no key is in both, the
 * order never changes the answer.
 */
#include "map/class_table.h"

#include <stdexcept>
#include <utility>

namespace H1 {

ClassTable& ClassTable::operator=(std::initializer_list<value_type> rows) {
    shared_ = nullptr;
    own_ = rows;
    return *this;
}

void ClassTable::shareRows(const Rows& rows) {
    own_.clear();
    shared_ = &rows;
}

const ClassTable::value_type* ClassTable::find(const std::string& key) const {
    if (shared_ != nullptr) {
        const auto found = shared_->find(key);
        if (found != shared_->end()) return &*found;
    }
    if (own_.empty()) return nullptr;
    const auto found = own_.find(key);
    return found != own_.end() ? &*found : nullptr;
}

const std::string& ClassTable::at(const std::string& key) const {
    const value_type* row = find(key);
    if (row == nullptr) throw std::out_of_range("ClassTable::at");
    return row->second;
}

std::string& ClassTable::operator[](const std::string& key) {
    // Only a shared key forces the copy; a new key simply joins own_.
    if (shared_ != nullptr && shared_->find(key) != shared_->end()) unshare();
    return own_[key];
}

void ClassTable::clear() {
    shared_ = nullptr;
    own_.clear();
}

// Replaces own_ as a whole, so references into it taken earlier no longer hold. The pointer is
// dropped last because the copy reads through it.
void ClassTable::unshare() {
    if (shared_ == nullptr) return;
    Rows all = *shared_;
    all.insert(own_.begin(), own_.end());
    own_ = std::move(all);
    shared_ = nullptr;
}

}  // namespace H1
