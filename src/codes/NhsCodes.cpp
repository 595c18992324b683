/*
 * Holds the NHS code table (code, band, caption) and the clinical dataset list built on it.
 * NhsCodeTable turns the constant rows into a vector once. A static NhsIndex over that vector
 * serves NhsCaption and NhsBand, which fall back to the code's digits and to band 0.
 * ClinicalDatasetList resolves each dataset row's caption, sorts the entries case-insensitively
 * and appends two fixed entries; every table is built on first use and kept for the life of the
 * program.
 */
#include "NhsCodes.h"

#include <algorithm>

namespace codes {

namespace {

struct NhsRow
{
    int code;
    // The rows below use bands 0 to 3.
    int band;
    const char16_t *caption;
};

// Mostly in code order, with exceptions such as 9496 after 9406; every code appears once, so the
// first-row rule of NhsIndex decides nothing here.
constexpr NhsRow NhsRows[] = {
    {9150, 0, u"Band"},
    {9152, 0, u"Domiciliary"},
    {9154, 0, u"Denture Repair"},
    {9155, 0, u"Arrest of Bleeding"},
    {9156, 0, u"Removal of Sutures"},
    {9157, 0, u"Bridge Repair"},
    {9158, 0, u"Prescription"},
    {9163, 0, u"Continuation of Treatment"},
    {9164, 0, u"Incomplete"},
    {9166, 0, u"Sedations"},
    {9172, 0, u"Recall"},
    {9173, 0, u"Best Practice"},
    {9175, 0, u"Patient email declined"},
    {9176, 0, u"Patient mobile declined"},
    {9177, 0, u"Commisioner Approval"},
    {9178, 0, u"DCP"},
    {9179, 1, u"ACORN Assessment Carried Out"},
    {9301, 1, u"Scale and Polish"},
    {9302, 1, u"Fluoride Varnish"},
    {9303, 1, u"Fissure Sealants"},
    {9304, 1, u"Radiographs"},
    {9305, 2, u"Endodontics"},
    {9306, 2, u"Permanent Fillings"},
    {9307, 2, u"Extractions"},
    {9308, 3, u"Crowns"},
    {9309, 3, u"Upper Denture Acrylic"},
    {9310, 3, u"Lower Denture Acrylic"},
    {9311, 3, u"Upper Denture Metal"},
    {9312, 3, u"Lower Denture Metal"},
    {9313, 3, u"Veneers"},
    {9314, 3, u"Inlays"},
    {9315, 3, u"Bridges"},
    {9316, 0, u"Referral for AMS"},
    {9317, 1, u"Exam"},
    {9318, 0, u"Antibiotic Items"},
    {9319, 0, u"Referral for AMS Band"},
    {9320, 0, u"Decayed Permanent"},
    {9321, 0, u"Missing Permanent"},
    {9322, 0, u"Filled Permanent"},
    {9323, 0, u"Decayed Deciduous"},
    {9324, 0, u"Missing Deciduous"},
    {9325, 0, u"Filled Deciduous"},
    {9326, 0, u"Medical History"},
    {9327, 0, u"Social History"},
    {9328, 0, u"Dental History"},
    {9329, 0, u"Periodontitis"},
    {9330, 0, u"Tooth Decay"},
    {9331, 0, u"Number of Teeth in the Mouth"},
    {9332, 0, u"Other Dental Need"},
    {9333, 1, u"Toothbrushing Instruction/Inter Dental Cleaning/Plaque Retentive Factors"},
    {9334, 3, u"Metal Dentures"},
    {9335, 2, u"Prevention and Stabilisation"},
    {9336, 3, u"Onlays"},
    {9337, 1, u"Examination"},
    {9338, 2, u"PreFormed Crowns"},
    {9339, 2, u"Advanced Perio RSD"},
    {9340, 0, u"AGP Indicator"},
    {9341, 0, u"Plaque Score"},
    {9342, 0, u"BPE Upper Right"},
    {9343, 0, u"BPE Upper Anterior"},
    {9344, 0, u"BPE Upper Left"},
    {9345, 0, u"BPE Lower Right"},
    {9346, 0, u"BPE Lower Anterior"},
    {9347, 0, u"BPE Lower Left"},
    {9348, 1, u"Removal of Plaque Retentive Factors"},
    {9349, 0, u"Toothbrushing Advice"},
    {9350, 0, u"Inter Dental Cleaning Aids"},
    {9351, 0, u"OHI Improvement Plan"},
    {9352, 3, u"Custom Made Occlusal Appliance"},
    {9353, 2, u"Denture Addition/Reline/Rebase"},
    {9354, 0, u"Virtual Consultation"},
    {9355, 0, u"Caries Treatment Offered but Further Self Care Improvement Required"},
    {9356, 0, u"Perio Treatment Offered but Further Self Care Improvement Required"},
    {9357, 1, u"Examination"},
    {9358, 0, u"Prescribed Items Antibiotics"},
    {9359, 0, u"Prescribed Items High Fluoride Toothpaste/Daily Rinse"},
    {9360, 0, u"Prescribed Items Oral Hygiene Mouthwash"},
    {9361, 0, u"Prescribed Items Oral Medicine Mouthwash/Sprays"},
    {9362, 0, u"Prescribed Items Analgesics"},
    {9363, 0, u"Prescribed Items Antifungals/Antivirals"},
    {9364, 0, u"Prescribed Items Anxiolysis"},
    {9365, 0, u"Prescribed Items Artificial Saliva Product"},
    {9366, 0, u"Best Practice Prevention Dietary Changes Agreed"},
    {9367, 0, u"Best Practice Prevention Brief Intervention in Smoking/Tobacco Use"},
    {9368, 0, u"Best Practice Prevention Brief Intervention in Alcohol"},
    {9369, 0, u"Best Practice Prevention Advice on Fluoride Toothpaste/Spit No Rinse"},
    {9370, 2, u"Endodontic Treatment Molar"},
    {9371, 2, u"Endodontic Treatment Non-Molar"},
    {9372, 0, u"Patient Presented With"},
    {9373, 2, u"Non-Surgical Extractions"},
    {9374, 2, u"Surgical Removal of Teeth"},
    {9375, 0, u"Phased Treatment"},
    {9376, 3, u"Custom Made Occlusal Appliance – Hard Bite"},
    {9377, 3, u"Custom Made Occlusal Appliance – Soft Bite"},
    {9378, 0, u"BPE Sextant Score"},
    {9379, 0, u"Number of untreated decayed teeth"},
    {9399, 1, u"Other Treatment"},
    {9401, 0, u"Removable upper appliance"},
    {9402, 0, u"Removable lower appliance"},
    {9403, 0, u"Functional appliance"},
    {9404, 0, u"Fixed upper appliance"},
    {9405, 0, u"Fixed lower appliance"},
    {9406, 0, u"Upper retainer"},
    {9496, 0, u"Fixed upper retainer"},
    {9407, 0, u"Lower retainer"},
    {9497, 0, u"Fixed lower retainer"},
    {9499, 0, u"Headgear"},
    {9408, 0, u"Extractions"},
    {9412, 0, u"Photographs taken"},
    {9615, 0, u"Shielding Patient"},
    {9616, 0, u"Patient at increased risk of COVID Illness"},
    {9617, 0, u"Possible/confirmed COVID-19 patient or in the same household as a possible/confirmed COVID-19 patient"},
    {9618, 0, u"Patient is COVID-19 symptom Free at present"},
    {9619, 0, u"Other COVID Status"},
};

// The entries of the clinical dataset list in the order the dialog adds them; a null
// caption stands for the code's NHS caption.
struct DatasetRow
{
    int value;
    // nullptr takes the caption from NhsCaption(value); a text here replaces it, so 9309 shows
    // "Acrylic denture" instead of "Upper Denture Acrylic".
    const char16_t *ownCaption;
};

// Codes 9004, 9005 and 9006 are not in NhsRows, so they rely on their own captions; without them
// NhsCaption would give their digits.
constexpr DatasetRow DatasetRows[] = {
    {9317, nullptr},
    {9348, nullptr},
    {9349, nullptr},
    {9350, nullptr},
    {9351, nullptr},
    {9354, nullptr},
    {9355, nullptr},
    {9356, nullptr},
    {9358, nullptr},
    {9359, nullptr},
    {9360, nullptr},
    {9361, nullptr},
    {9362, nullptr},
    {9363, nullptr},
    {9364, nullptr},
    {9365, nullptr},
    {9366, nullptr},
    {9367, nullptr},
    {9368, nullptr},
    {9369, nullptr},
    {9301, nullptr},
    {9339, nullptr},
    {9302, nullptr},
    {9303, nullptr},
    {9304, nullptr},
    {9412, nullptr},
    {9305, nullptr},
    {9306, nullptr},
    {9373, nullptr},
    {9374, nullptr},
    {9307, nullptr},
    {9308, nullptr},
    {9338, nullptr},
    {9376, nullptr},
    {9377, nullptr},
    {9353, nullptr},
    {9309, u"Acrylic denture"},
    {9311, u"Metal denture"},
    {9313, nullptr},
    {9314, nullptr},
    {9336, nullptr},
    {9315, nullptr},
    {9318, u"Antibiotic items prescribed"},
    {9335, nullptr},
    {9152, u"Domiciliary Services"},
    {9166, u"Sedation Services"},
    {9004, u"Diet / Lifestyle and prevention advice"},
    {9005, u"Oral hygiene instruction / tooth brushing advice"},
    {9006, u"High fluoride supplements"},
    {9401, nullptr},
    {9402, nullptr},
    {9404, nullptr},
    {9405, nullptr},
    {9403, nullptr},
    {9406, nullptr},
    {9496, nullptr},
    {9407, nullptr},
    {9497, nullptr},
    {9499, nullptr},
    {9158, u"Prescription issued"},
    {9154, nullptr},
    {9157, nullptr},
    {9155, nullptr},
    {9156, nullptr},
};

const NhsIndex &nhsIndex()
{
    // Built on the first call from the static table; the index holds pointers into that vector,
    // which is never changed or freed, so they stay valid.
    static const NhsIndex index(NhsCodeTable());
    return index;
}

} // namespace

// The index stores pointers into `table`, so the table must outlive it and must not grow or be
// reassigned while the index is used.
NhsIndex::NhsIndex(const std::vector<NhsCode> &table)
{
    // Reserving room for every row avoids rehashing while the hash fills.
    m_rows.reserve(table.size());
    for (const NhsCode &row : table) {
        // Checking contains before insert keeps the first row of a code, since QHash::insert would
        // replace it with a later one.
        if (!m_rows.contains(row.code))
            m_rows.insert(row.code, &row);
    }
}

const NhsCode *NhsIndex::find(int code) const
{
    const auto found = m_rows.constFind(code);
    // nullptr means the code has no row.
    return found != m_rows.cend() ? *found : nullptr;
}

const std::vector<NhsCode> &NhsCodeTable()
{
    // Built on the first call; the UTF-16 captions are converted to QString once here.
    static const std::vector<NhsCode> table = [] {
        std::vector<NhsCode> rows;
        rows.reserve(std::size(NhsRows));
        // Keeps the order of NhsRows, so the vector's rows match the constant rows one to one.
        for (const NhsRow &row : NhsRows)
            rows.push_back({row.code, row.band, QString::fromUtf16(row.caption)});
        return rows;
    }();
    return table;
}

QString NhsCaption(int code)
{
    const NhsCode *row = nhsIndex().find(code);
    // An unknown code comes back as its digits: 9004 gives "9004".
    return row ? row->caption : QString::number(code);
}

int NhsBand(int code)
{
    const NhsCode *row = nhsIndex().find(code);
    // An unknown code gives 0, the same as a listed band-0 code such as 9150.
    return row ? row->band : 0;
}

const std::vector<CodeEntry> &ClinicalDatasetList()
{
    // Built on the first call only; NhsCaption's index is built during it if no earlier call has
    // built it.
    static const std::vector<CodeEntry> list = [] {
        std::vector<CodeEntry> entries;
        // Room for the dataset rows plus the two entries appended after sorting.
        entries.reserve(std::size(DatasetRows) + 2);
        for (const DatasetRow &row : DatasetRows) {
            // Own captions are taken as they stand and NHS captions are looked up row by row: 9152
            // becomes "Domiciliary Services", and 9317 becomes "Exam".
            entries.push_back({row.value, row.ownCaption ? QString::fromUtf16(row.ownCaption)
                                                         : NhsCaption(row.value)});
        }
        // Qt's case-insensitive compare folds case by Unicode's rules and then compares
        // code units: the same order on every machine, whatever the user's locale.
        std::stable_sort(entries.begin(), entries.end(), [](const CodeEntry &a, const CodeEntry &b) {
            // stable_sort keeps rows with equal captions in DatasetRows order, and captions
            // differing only in case compare equal; "Acrylic denture" comes before "Advanced Perio
            // RSD" because c sorts before d.
            return QString::compare(a.caption, b.caption, Qt::CaseInsensitive) < 0;
        });
        // Appended after the sort, Other Treatment (9399) and then *No NHS equivalent (0) are
        // always the last two entries, whatever their captions.
        entries.push_back({9399, NhsCaption(9399)});
        entries.push_back({0, QStringLiteral("*No NHS equivalent")});
        return entries;
    }();
    // Every call returns the same vector.
    return list;
}

} // namespace codes
