#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "model/ChipData.h"
#include "model/GroupedChipData.h"

namespace qv {

// One item of a bar: a window chip or an application group chip. Its id, unique within a desktop,
// keys every chip order: "s-" and the window id, or the group's id. What an item shows never
// changes once made: copies share it, so that copying items costs little and two items that share
// it are equal without comparing.
class DisplayItem {
  public:
    static DisplayItem single(ChipData chip) {
        std::string id = "s-" + std::to_string(chip.id);
        return DisplayItem(std::move(chip), std::move(id));
    }
    static DisplayItem group(GroupedChipData group) {
        std::string id = group.id;
        return DisplayItem(std::move(group), std::move(id));
    }

    const std::string& id() const { return shown_->id; }
    bool isSingle() const { return std::holds_alternative<ChipData>(shown_->value); }
    bool isGroup() const { return !isSingle(); }
    // The chip of a single item, or none.
    const ChipData* chip() const { return std::get_if<ChipData>(&shown_->value); }
    // The group of a group item, or none.
    const GroupedChipData* groupData() const { return std::get_if<GroupedChipData>(&shown_->value); }
    // The app key of the chip or of the group.
    const std::string& appKey() const {
        if (const ChipData* c = chip()) return c->appKey();
        return std::get<GroupedChipData>(shown_->value).appKey();
    }
    // Whether the two are copies of one item, which shows the same whatever it shows.
    bool sharesWith(const DisplayItem& other) const { return shown_ == other.shown_; }

  private:
    // The id first, beside the count of its holders: what most readers read.
    struct Shown {
        std::string id;
        std::variant<ChipData, GroupedChipData> value;
    };
    template <class T>
    DisplayItem(T value, std::string id)
        : shown_(std::make_shared<const Shown>(Shown{std::move(id), std::move(value)})) {}

    std::shared_ptr<const Shown> shown_;
};

}  // namespace qv
