// Layouts by tag. Tags compare without regard to case; the 19 layouts of the
// program are registered on first use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/layout/layout.h"

namespace layout {

using TLayoutCreator = std::function<std::unique_ptr<TGraphLayout>()>;

// Adds one entry; false (and nothing added) when the tag is registered already.
bool RegisterLayout(const std::string &tag, TLayoutCreator creator);
// A new, unbound layout of the tag, or none; an unknown tag is written to the
// debug log as "Layout Factory >> Unknown layout tag: " and the tag.
std::unique_ptr<TGraphLayout> CreateLayout(const std::string &tag);
// Registered tags in the registry's (case-insensitive sorted) order.
std::vector<std::string> RegisteredLayoutTags();

// Runs the layout of a tag on a view as the view controller does: create,
// bind, execute. Returns false for an unknown tag (nothing done).
bool ApplyLayout(ILayoutView &view, const std::string &tag, ILayoutParams *params = nullptr);

}  // namespace layout
