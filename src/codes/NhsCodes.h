#pragma once

#include <QHash>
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

// Finds the first row with a code in a table whose codes may repeat. Keeps pointers
// into the table, which must outlive it and not change.
class NhsIndex
{
public:
    explicit NhsIndex(const std::vector<NhsCode> &table);
    // nullptr when no row has the code.
    const NhsCode *find(int code) const;

private:
    QHash<int, const NhsCode *> m_rows;
};

struct CodeEntry
{
    int value;
    QString caption;
};

// The clinical dataset list the product dialog offers: the listed entries sorted once by caption
// without regard to letter case, then 9399 "Other Treatment" and 0 "*No NHS equivalent" appended.
const std::vector<CodeEntry> &ClinicalDatasetList();

} // namespace codes
