/*
 * Maps chart codes to display names through one hash built on first use from two tables. Each code
 * of a treatment range gets the range's name, and the 31 surface names are entered once for each
 * base in SurfaceBases. ChartName looks a code up and falls back to its decimal digits.
 */
#include "ChartCodes.h"

#include <QHash>

namespace codes {

namespace {

// Codes first to last (both inclusive) share one name.
struct ChartRange
{
    // first must not exceed last, or the range adds no code.
    int first;
    int last;
    const char16_t *name;
};

// Not in code order: extra ranges such as 1070 to 1072 follow the single code that shares their
// name; no two rows here share a code.
constexpr ChartRange TreatmentNames[] = {
    {0, 0, u""},
    {1001, 1001, u"Filling"},
    {1002, 1002, u"Fissure Sealant"},
    {1003, 1003, u"Inlay"},
    {1004, 1004, u"Onlay"},
    {1005, 1005, u"Crown"},
    {1006, 1006, u"3/4 Crown"},
    {1007, 1007, u"Bridge Retainer"},
    {1070, 1072, u"Bridge Retainer"},
    {1008, 1008, u"Bridge Pontic"},
    {1080, 1082, u"Bridge Pontic"},
    {1009, 1009, u"Maryland"},
    {1090, 1092, u"Maryland"},
    {1010, 1010, u"Implant"},
    {1011, 1011, u"Pin"},
    {1012, 1012, u"Post"},
    {1013, 1013, u"Veneer"},
    {1014, 1014, u"Denture"},
    {1015, 1015, u"Core & Post"},
    {1016, 1016, u"Mini Implant"},
    {1017, 1017, u"Acid Etch Retainer"},
    {1100, 1102, u"Acid Etch Retainer"},
    {1018, 1018, u"Inlay Retainer"},
    {1110, 1112, u"Inlay Retainer"},
    {1019, 1019, u"Abutment"},
    {1021, 1021, u"Extraction"},
    {1022, 1022, u"Retained Root"},
    {1023, 1023, u"Missing"},
    {1024, 1024, u"Apicectomy"},
    {1050, 1054, u"Apicectomy"},
    {1026, 1026, u"Gingivectomy"},
    {1027, 1027, u"UE"},
    {1028, 1028, u"PE"},
    {1029, 1029, u"Present"},
    {1030, 1030, u"Protective Base"},
    {1031, 1031, u"Indirect pulp cap"},
    {1032, 1032, u"Direct pulp cap"},
    {1033, 1033, u"Vital Pulpotomy"},
    {1034, 1034, u"Root Filling"},
    {1040, 1044, u"Root Filling"},
    {1035, 1035, u"Impacted"},
    {1036, 1036, u"Decoronation"},
    {1037, 1037, u"Abscess"},
    {1039, 1039, u"Hypoplasia"},
    {1200, 1200, u"Movement (Mesial)"},
    {1201, 1201, u"Movement (Occlucal)"},
    {1202, 1202, u"Movement (Labial)"},
    {1210, 1210, u"Tipping (Mesial)"},
    {1211, 1211, u"Rotation"},
    {1212, 1212, u"Tipping (Labial)"},
    {1300, 1300, u"Lingual Veneer"},
    {1301, 1301, u"Appliance"},
    {1302, 1304, u"Band"},
    {1305, 1307, u"Bracket"},
    {1308, 1310, u""},
    {2000, 2000, u"Carious"},
    {2001, 2001, u"Defect"},
    {2002, 2002, u"Wear"},
    {2003, 2003, u"Early Caries"},
    {2004, 2004, u"Arrested Caries"},
    {2005, 2005, u"Decay"},
    {2006, 2006, u"Cavity"},
    {3000, 3003, u"Watch"},
    {3010, 3013, u"Fracture"},
    {3020, 3023, u"Worn"},
    {4000, 4000, u"Filling (menu)"},
    {4001, 4001, u"Endodontic (menu)"},
    {4002, 4002, u"Crown (menu)"},
    {4003, 4003, u"Bridge (menu)"},
    {4004, 4004, u"Denture (menu)"},
    {4005, 4005, u"Surgical (menu)"},
    {4006, 4006, u"Orthodontic (menu)"},
    {4007, 4007, u"Miscellaneous (menu)"},
    {9999, 9999, u"Reset tooth"},
};

// Codes 1 to 31 are a bit set of surfaces (1 M, 2 O, 4 D, 8 B, 16 P). The letters of
// each name are in a fixed order of their own, not the bit order, and opposite
// surfaces alone (M with D, B with P) make no valid combination.
constexpr const char16_t *SurfaceNames[31] = {
    u"M",
    u"O",
    u"MO",
    u"D",
    u"INVALID",
    u"DO",
    u"MOD",
    u"B",
    u"MB",
    u"BO",
    u"MOB",
    u"DB",
    u"MBD",
    u"DOB",
    u"MODB",
    u"P",
    u"MP",
    u"PO",
    u"MOP",
    u"DP",
    u"MPD",
    u"DOP",
    u"MODP",
    u"INVALID",
    u"BMP",
    u"BOP",
    u"MOBP",
    u"BDP",
    u"MBDP",
    u"DOBP",
    u"MODBP"
};

// The surface forms 5001..5031 and 6001..6031 name the same combinations as 1..31.
constexpr int SurfaceBases[] = {0, 5000, 6000};

const QHash<int, QString> &chartNames()
{
    // The lambda runs once, on the first call, and C++11 makes that static initialisation
    // thread-safe.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> map;
        for (const ChartRange &range : TreatmentNames) {
            // Code 1071 falls in 1070 to 1072 and is named Bridge Retainer; 1309 falls in 1308 to
            // 1310 and gets an empty name.
            for (int code = range.first; code <= range.last; ++code)
                map.insert(code, QString::fromUtf16(range.name));
        }
        // Base 0 gives codes 1 to 31, base 5000 gives 5001 to 5031 and base 6000 gives 6001 to
        // 6031; none of these codes is in TreatmentNames, so no surface entry replaces a treatment
        // name.
        for (int base : SurfaceBases) {
            // The index is surfaces - 1 because the table starts at code 1: 5011 is 5000 + 11,
            // bits M, O and B, and takes SurfaceNames[10], "MOB"; code 5 (M with D) is named
            // INVALID.
            for (int surfaces = 1; surfaces <= 31; ++surfaces)
                map.insert(base + surfaces, QString::fromUtf16(SurfaceNames[surfaces - 1]));
        }
        return map;
    }();
    return names;
}

} // namespace

QString ChartName(int code)
{
    const QHash<int, QString> &names = chartNames();
    const auto found = names.constFind(code);
    // Codes outside the hash, such as 42 or 5000, come back as "42" and "5000".
    return found != names.cend() ? *found : QString::number(code);
}

} // namespace codes
