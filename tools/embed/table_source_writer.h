#pragma once

#include <string>
#include <vector>

#include "tools/embed/frontend_files.h"
#include "tools/embed/perfect_hash_builder.h"

namespace korvane::embed {

// The C++ source that defines the constant tables and embedded_frontend_index(). Byte-identical
// streams, and identical hash texts, are stored once.
std::string table_source(const std::vector<FrontendFile>& files, const PerfectHashLayout& layout);

}  // namespace korvane::embed
