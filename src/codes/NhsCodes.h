#pragma once

#include <QString>

#include <vector>

namespace codes {

// One row of the NHS code table: a clinical dataset code, its charge band
// (0 none, 1 to 3 the NHS band) and its caption.
struct NhsCode
{
    int code;
    int band;
    QString caption;
};

// Every row, in the table's order. A code may occur more than once.
const std::vector<NhsCode> &NhsCodeTable();
// The caption of the first row with that code; unknown: its decimal digits.
QString NhsCaption(int code);
// The band of the first row with that code; unknown: 0.
int NhsBand(int code);

struct CodeEntry
{
    int value;
    QString caption;
};

// The clinical dataset list the product dialog offers: the listed entries sorted once by caption
// without regard to letter case, then 9399 "Other Treatment" and 0 "*No NHS equivalent" appended.
const std::vector<CodeEntry> &ClinicalDatasetList();

} // namespace codes
