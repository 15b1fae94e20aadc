#pragma once
// DS.dat, the labelled sets file: for each set in use, in row order, a line "LABEL", TAB, the
// label exactly as stored; then, when its data is not 0, a line "DATA", TAB, the number (one blank
// or "-", the digits, one blank). Every line ends with CR LF.

#include <string>

#include "sets/set_table.h"
#include "settings/file_result.h"

namespace sets {

// Replaces the rows of table by the file's sets. Each LABEL line (key in any case, any separator
// of the settings line grammar) opens a row with its value unchanged, an empty value making a free
// row; a DATA line sets the data of the row the last LABEL line opened, by ValLong. Other lines,
// and DATA lines before the first LABEL line, are skipped. The dirty flag is left alone. Returns
// CouldNotOpen(path) when the file cannot be read; the table is then empty.
settings::FileResult LoadSets(const std::string& path, SetTable& table);

// Replaces the file at path with every row in use that has a label, in one step: either the old
// file or the whole new one is there afterwards. Fails with CouldNotSave(path) when the
// file cannot be written. The table is not changed either way.
settings::FileResult SaveSets(const std::string& path, const SetTable& table);

}  // namespace sets
