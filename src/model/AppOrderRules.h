#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

// A desktop's saved app order after the user ordered the apps it shows (`visible`): those go, in
// their new order, where the first of them stood; the others keep their order. Past `limit` the
// last keys not shown are forgotten first; shown ones never are.
std::vector<std::string> mergedAppOrder(std::vector<std::string> saved,
                                        const std::vector<std::string>& visible, size_t limit);

}  // namespace qv
