/*
 * Holds window chips as a vector of owned pointers, so a chip keeps its address while slots are
 * inserted or erased around it, and offers vector-like reading through a random-access iterator
 * that dereferences twice. Copy assignment keeps the chips already held and overwrites them by
 * value after resizing; moves hand over the slot vector whole. Equality compares chips by value,
 * not by pointer. The ascending id order is not enforced here: callers pick the insert position.
 */
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "model/ChipData.h"

namespace qv {

// A desktop's chips in ascending window id, each held apart: a window that comes or goes among
// hundreds moves pointers, not the chips after it. Read like a vector of chips.
class ChipList {
    using Slots = std::vector<std::unique_ptr<ChipData>>;

    // Slot is the slot vector's iterator or const_iterator and T is ChipData or const ChipData, so
    // one template gives both the list's iterator and its constant one.
    template <class Slot, class T>
    class Iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChipData;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        explicit Iterator(Slot at) : at_(at) {}
        // A list's iterator reads as its constant one.
        template <class S, class U>
        Iterator(const Iterator<S, U>& other) : at_(other.at_) {}

        // Two dereferences: the slot iterator yields the unique_ptr, the second yields the chip;
        // every path that adds a slot here fills it with a chip.
        T& operator*() const { return **at_; }
        T* operator->() const { return at_->get(); }
        // Takes the slot n ahead, then dereferences its pointer.
        T& operator[](difference_type n) const { return *at_[n]; }
        Iterator& operator++() { return ++at_, *this; }
        Iterator& operator--() { return --at_, *this; }
        Iterator operator++(int) { return Iterator(at_++); }
        Iterator operator--(int) { return Iterator(at_--); }
        Iterator& operator+=(difference_type n) { return at_ += n, *this; }
        Iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
        // Distance and ordering come straight from the slot iterators, so they hold only between
        // iterators of one list.
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

      private:
        // Every instantiation is a friend so the converting constructor can read another's at_.
        template <class S, class U>
        friend class Iterator;
        // ChipList reads at_ to pass the slot position to the vector's insert and erase.
        friend class ChipList;
        Slot at_{};
    };

  public:
    using value_type = ChipData;
    using iterator = Iterator<Slots::iterator, ChipData>;
    using const_iterator = Iterator<Slots::const_iterator, const ChipData>;

    ChipList() = default;
    // Built through assignment: resize from empty makes fresh chips, which are then overwritten.
    ChipList(const ChipList& other) { *this = other; }
    ChipList& operator=(const ChipList& other) {
        if (this == &other) return *this;
        // Shrinking drops trailing chips and growing adds empty ones, so every slot holds a chip
        // before the copy; e.g. 3 held and 5 copied: slots 3 and 4 are made, all five are
        // overwritten, and the first three keep their addresses.
        resize(other.size());
        for (size_t i = 0; i < size(); ++i) *slots_[i] = other[i];
        return *this;
    }
    ChipList(std::initializer_list<ChipData> chips) {
        // Appended in the given order; the list is not sorted here.
        for (const ChipData& chip : chips) emplace_back() = chip;
    }
    ChipList(ChipList&&) noexcept = default;
    ChipList& operator=(ChipList&&) noexcept = default;

    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    ChipData& operator[](size_t i) { return *slots_[i]; }
    const ChipData& operator[](size_t i) const { return *slots_[i]; }
    const ChipData& front() const { return *slots_.front(); }
    const ChipData& back() const { return *slots_.back(); }
    iterator begin() { return iterator(slots_.begin()); }
    iterator end() { return iterator(slots_.end()); }
    const_iterator begin() const { return const_iterator(slots_.begin()); }
    const_iterator end() const { return const_iterator(slots_.end()); }

    // The new slot goes before at and the result points at it; later slots shift but their chips
    // stay put.
    iterator insert(const_iterator at, ChipData chip) {
        return iterator(slots_.insert(at.at_, std::make_unique<ChipData>(std::move(chip))));
    }
    iterator erase(const_iterator at) { return iterator(slots_.erase(at.at_)); }
    ChipData& emplace_back() { return *slots_.emplace_back(std::make_unique<ChipData>()); }
    // Grown with empty chips; chips kept are the same objects.
    void resize(size_t n) {
        // Recorded first so only the new slots, had to n, are filled; when n is at most had the
        // loop does nothing.
        const size_t had = slots_.size();
        slots_.resize(n);
        for (size_t i = had; i < n; ++i) slots_[i] = std::make_unique<ChipData>();
    }

    template <class Pred>
    friend size_t erase_if(ChipList& list, Pred pred) {
        // The predicate sees chips, not slots; each match is destroyed and the count removed is
        // returned.
        return std::erase_if(list.slots_, [&](const std::unique_ptr<ChipData>& chip) { return pred(*chip); });
    }
    friend bool operator==(const ChipList& a, const ChipList& b) {
        // Sizes first, since three-iterator std::equal reads b only as far as a's length.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    Slots slots_;
};

}  // namespace qv
