// A fee file from a spreadsheet: read as fee lines or faults with their
// lines, never anything else; the CSV layer and the amount reader on their
// own keep their promises too.

#include "FuzzSupport.h"

#include "fees/FeeCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const fees::FeeFile file = fees::readFeeCsv(input);
    for (const fees::FeeLine &line : file.lines) {
        fuzz::expect(line.line >= 2, "a fee line comes after the header");
        for (const std::optional<fees::Money> &amount : line.amounts)
            fuzz::expect(!amount || (amount->units <= fees::Money::MaxUnits && amount->units >= -fees::Money::MaxUnits),
                         "an amount read is within Money's range");
    }
    for (const fees::FeeFileError &error : file.errors)
        fuzz::expect(!error.message.isEmpty() && error.line >= 0, "a fault says what and where");

    const QString text = QString::fromUtf8(input);
    const csv::Parsed parsed = csv::parse(text);
    if (parsed.error.isEmpty()) {
        // Every record read, written out again, reads back the same.
        for (const csv::Record &record : parsed.records) {
            const csv::Parsed again = csv::parse(csv::formatRecord(record.fields));
            fuzz::expect(again.error.isEmpty() && again.records.size() == 1
                             && again.records.front().fields == record.fields,
                         "a CSV record round-trips");
        }
    }

    for (const QString &cell : text.split(QLatin1Char(','))) {
        if (const std::optional<fees::Money> amount = fees::parseAmount(cell))
            fuzz::expect(amount->units <= fees::Money::MaxUnits && amount->units >= -fees::Money::MaxUnits,
                         "an amount read is within Money's range");
    }
    return 0;
}
