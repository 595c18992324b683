/*
 * Loads and saves screens kept in three Firebird tables: TCS holds a screen with its layout
 * definition, TCS_FIELD its fields with their item lists, and TCS_ITEM its controls, each row
 * stamped with a VERSION. loadScreen reads all three in a transaction the caller supplies. A
 * ScreenSession keeps one read-committed transaction for a whole edit: edit locks the screen row
 * and loads it, create only reserves an ID, addField inserts at once, save writes everything under
 * a savepoint and commits, and cancel or the destructor roll back whatever is not committed.
 */
#include "screens/ScreenStore.h"

#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QHash>
#include <QSet>

namespace screens {

namespace {

// Each blob costs a round trip: short texts come inline as VARCHAR, only
// longer ones as blobs. Gives two columns: the inline text and the blob.
QString textColumns(const char *column)
{
    // For "ITEMS" this yields an inline column that is NULL above 8000 bytes and a blob column
    // that is NULL up to 8000 bytes; a NULL ITEMS gives NULL in both, so callers count two columns
    // per text.
    return QStringLiteral("CASE WHEN OCTET_LENGTH(%1) <= 8000 THEN CAST(%1 AS VARCHAR(8000) CHARACTER SET UTF8) END, "
                          "CASE WHEN OCTET_LENGTH(%1) > 8000 THEN %1 END")
        .arg(QLatin1String(column));
}

std::optional<QString> readText(fb::Statement &st, int column)
{
    // Reads the inline column first and falls back to the blob; NULL in both means the stored text
    // was NULL, which gives nullopt rather than an empty string.
    QVariant v = st.value(column);
    if (v.isNull())
        v = st.value(column + 1);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

} // namespace

Screen loadScreen(fb::Connection &connection, fb::Transaction &transaction, int id)
{
    fb::Transaction::Use use(transaction);
    Screen screen;
    {
        fb::Statement &st = connection.cachedStatement(
            QStringLiteral("SELECT ID, \"VERSION\", NAME, \"ACTIVE\", %1 FROM TCS WHERE ID = :ID")
                .arg(textColumns("CONTROL")));
        st.setParam(QStringLiteral("ID"), id);
        st.open(transaction);
        if (!st.fetch()) {
            st.close();
            throw ScreenStoreError(QStringLiteral("There is no screen with the ID %1.").arg(id).toStdString());
        }
        screen.id = st.value(0).toInt();
        screen.version = st.value(1).toLongLong();
        screen.name = st.value(2).toString();
        screen.active = st.value(3).toInt() != 0;
        const std::optional<QString> control = readText(st, 4);
        st.close();
        // Only a non-NULL CONTROL is parsed; without one hasDefinition stays false and width,
        // height and pages keep their defaults.
        if (control) {
            screen.hasDefinition = true;
            const ScreenLayout layout = readScreenDefinition(*control);
            screen.width = layout.width;
            screen.height = layout.height;
            screen.pages = layout.pages;
        }
    }
    {
        fb::Statement &st = connection.cachedStatement(
            QStringLiteral("SELECT ID, \"TYPE\", NAME, %1 FROM TCS_FIELD WHERE TCS_ID = :ID ORDER BY ID")
                .arg(textColumns("ITEMS")));
        st.setParam(QStringLiteral("ID"), id);
        st.open(transaction);
        while (st.fetch()) {
            ScreenField f;
            f.id = st.value(0).toInt();
            f.type = st.value(1).toInt();
            f.name = st.value(2).toString();
            f.items = parseItemList(readText(st, 3).value_or(QString()));
            screen.fields.push_back(std::move(f));
        }
        st.close();
    }
    {
        // Rows with a NULL ACTIVE count as active; the rows come in tab ORDER, with ID breaking
        // ties.
        fb::Statement &st = connection.cachedStatement(
            QStringLiteral("SELECT ID, \"TYPE\", CAPTION, TCS_FIELD_ID, %1, %2 FROM TCS_ITEM\n"
                           "WHERE TCS_ID = :ID AND COALESCE(\"ACTIVE\", 1) <> 0 ORDER BY \"ORDER\", ID")
                .arg(textColumns("ITEMS"), textColumns("CONTROL")));
        st.setParam(QStringLiteral("ID"), id);
        st.open(transaction);
        std::vector<ControlRow> rows;
        while (st.fetch()) {
            ControlRow row;
            row.id = st.value(0).toInt();
            row.type = st.value(1).toInt();
            row.caption = st.value(2).toString();
            row.fieldId = st.value(3).toInt(); // NULL reads as 0
            row.items = readText(st, 4).value_or(QString());
            // Column 6 because ITEMS takes columns 4 and 5 as its inline and blob pair; CONTROL's
            // pair is 6 and 7.
            row.control = readText(st, 6);
            rows.push_back(std::move(row));
        }
        st.close();
        screen.controls = readControlRows(rows);
    }
    use.finish();
    // A page outside the layout's pages is reset to 0, and with no pages only 0 is allowed: with 2
    // pages, page 3 becomes 0.
    for (ScreenControl &c : screen.controls)
        if (c.page < 0 || c.page >= std::max<qsizetype>(screen.pages.size(), 1))
            c.page = 0;
    return screen;
}

ScreenSession::ScreenSession(fb::Connection &connection)
    : m_connection(connection)
    , m_transaction(std::make_unique<fb::Transaction>(connection,
                                                      fb::TransactionOptions{fb::Isolation::ReadCommitted, false}))
{
    m_transaction->start();
}

ScreenSession::~ScreenSession()
{
    // Whatever was not committed, including fields added and the row lock, is rolled back.
    cancel();
}

std::unique_ptr<ScreenSession> ScreenSession::edit(fb::Connection &connection, int id)
{
    std::unique_ptr<ScreenSession> session(new ScreenSession(connection));
    try {
        // WITH LOCK takes the row lock inside the session's transaction and holds it until the
        // session ends; any server error here, such as another user holding the row, is reported
        // as the record being in use. If anything throws, the session is destroyed and rolled
        // back.
        fb::Statement &st =
            connection.cachedStatement(QStringLiteral("SELECT ID FROM TCS WHERE ID = :ID WITH LOCK"));
        st.setParam(QStringLiteral("ID"), id);
        st.open(*session->m_transaction);
        const bool found = st.fetch();
        st.close();
        if (!found)
            throw ScreenStoreError(QStringLiteral("There is no screen with the ID %1.").arg(id).toStdString());
    } catch (const fb::Error &) {
        throw ScreenStoreError("Unable to edit, record in use");
    }
    session->m_screen = loadScreen(connection, *session->m_transaction, id);
    return session;
}

std::unique_ptr<ScreenSession> ScreenSession::create(fb::Connection &connection)
{
    std::unique_ptr<ScreenSession> session(new ScreenSession(connection));
    session->m_new = true;
    Screen &s = session->m_screen;
    // Firebird generator values are not rolled back, so a cancelled new screen leaves its ID
    // unused; no TCS row exists until save inserts one. ID 42 gives the name "Screen: 42".
    s.id = connection.scalar(QStringLiteral("SELECT GEN_ID(TCS, 1) FROM RDB$DATABASE"), {}, session->m_transaction.get())
               .toInt();
    s.name = QStringLiteral("Screen: ") + QString::number(s.id);
    s.version = 0;
    s.active = true;
    return session;
}

int ScreenSession::addField(int type, const QString &name)
{
    ScreenField f;
    // The field row is written at once in the session transaction with an empty ITEMS, so it
    // survives only if a later save commits.
    f.id = m_connection.scalar(QStringLiteral("SELECT GEN_ID(TCS_FIELD, 1) FROM RDB$DATABASE"), {}, m_transaction.get())
               .toInt();
    f.type = type;
    f.name = name;
    m_connection.execute(QStringLiteral("INSERT INTO TCS_FIELD (ID, TCS_ID, \"TYPE\", NAME, ITEMS)\n"
                                        "VALUES (:ID, :TCS_ID, :TYPE, :NAME, '')"),
                         {{QStringLiteral("ID"), f.id},
                          {QStringLiteral("TCS_ID"), m_screen.id},
                          {QStringLiteral("TYPE"), type},
                          {QStringLiteral("NAME"), name}},
                         m_transaction.get());
    m_screen.fields.push_back(f);
    return f.id;
}

const Screen &ScreenSession::save(const Screen &design, bool dirty)
{
    if (!m_transaction || !m_transaction->isActive())
        throw std::logic_error("The screen session has ended.");
    if (design.name.trimmed().isEmpty())
        throw ScreenStoreError("Please enter a valid name");

    fb::Transaction &tr = *m_transaction;
    // Starts from the last saved state; unless dirty, only the name and the active flag are taken
    // from design.
    Screen saved = m_screen;
    saved.name = design.name;
    saved.active = design.active;
    // A failed attempt is undone back to here; the lock and the fields
    // added before stay, so the user can correct the name and save again.
    fb::Savepoint attempt(tr, QStringLiteral("SCREEN_SAVE"));

    if (dirty) {
        // MAX over no rows gives NULL, which reads as 0. nextVersion gets this and the screen's
        // own version; an empty result means no larger number exists.
        const qint64 highest =
            m_connection
                .scalar(QStringLiteral("SELECT MAX(\"VERSION\") FROM TCS_ITEM WHERE TCS_ID = :ID"),
                        {{QStringLiteral("ID"), saved.id}}, &tr)
                .toLongLong();
        const std::optional<qint64> version = nextVersion(highest, saved.version);
        if (!version)
            throw ScreenStoreError("The screen cannot be saved: its version number has reached the largest possible.");
        saved.version = *version;
        saved.width = design.width;
        saved.height = design.height;
        saved.pages = design.pages;
        saved.hasDefinition = true;
        saved.controls = design.controls;

        int newCount = 0;
        for (const ScreenControl &c : saved.controls)
            newCount += c.id == 0;
        qint64 nextId = 0;
        // GEN_ID advances the generator by newCount in one call and returns the last value
        // reserved, so subtracting newCount - 1 gives the first: with the generator at 100 and 3
        // new controls it returns 103, and they get 101, 102 and 103.
        if (newCount > 0)
            nextId = m_connection
                         .scalar(QStringLiteral("SELECT GEN_ID(TCS_ITEM, %1) FROM RDB$DATABASE").arg(newCount), {},
                                 &tr)
                         .toLongLong()
                - newCount + 1;

        QHash<int, qsizetype> fieldIndex;
        for (qsizetype i = 0; i < qsizetype(saved.fields.size()); ++i)
            fieldIndex.insert(saved.fields[i].id, i);
        QSet<int> changedFields;

        for (ScreenControl &c : saved.controls) {
            const bool isNewRow = c.id == 0;
            if (isNewRow)
                c.id = int(nextId++);
            // ComboEdit controls are stored as ComboBox, and a label is stored without a field.
            if (c.type == ComboEdit)
                c.type = ComboBox;
            if (c.type == Label)
                c.fieldId = 0;
            const bool listKind = hasItems(c.type);
            // Existing controls use UPDATE OR INSERT matching ID, so a row that no longer exists
            // is written again. Every row written gets the new version and ACTIVE 1, so rows not
            // written here, inactive ones included, are removed by the version delete below.
            const QString sql = isNewRow
                ? QStringLiteral("INSERT INTO TCS_ITEM (ID, \"VERSION\", TCS_ID, \"ACTIVE\", CONTROL, ITEMS, \"ORDER\", "
                                 "\"TYPE\", TCS_FIELD_ID, CAPTION)\n"
                                 "VALUES (:ID, :VERSION, :TCS_ID, 1, :CONTROL, :ITEMS, :ORDER, :TYPE, :FIELD, :CAPTION)")
                : QStringLiteral("UPDATE OR INSERT INTO TCS_ITEM (ID, \"VERSION\", TCS_ID, \"ACTIVE\", CONTROL, ITEMS, "
                                 "\"ORDER\", \"TYPE\", TCS_FIELD_ID, CAPTION)\n"
                                 "VALUES (:ID, :VERSION, :TCS_ID, 1, :CONTROL, :ITEMS, :ORDER, :TYPE, :FIELD, :CAPTION)\n"
                                 "MATCHING (ID)");
            m_connection.execute(sql,
                                 {{QStringLiteral("ID"), c.id},
                                  {QStringLiteral("VERSION"), saved.version},
                                  {QStringLiteral("TCS_ID"), saved.id},
                                  {QStringLiteral("CONTROL"), writeControlDefinition(c)},
                                  {QStringLiteral("ITEMS"), listKind ? formatItemList(c.items) : QStringLiteral("")},
                                  {QStringLiteral("ORDER"), c.tabOrder},
                                  {QStringLiteral("TYPE"), c.type},
                                  {QStringLiteral("FIELD"), c.fieldId},
                                  {QStringLiteral("CAPTION"), c.caption}},
                                 &tr);
            // A list control's items are merged into its field's list, only for fields of this
            // screen; a field is marked changed only when the merge alters its list, and is then
            // written once after all controls.
            if (listKind && !c.items.isEmpty() && fieldIndex.contains(c.fieldId)) {
                ScreenField &f = saved.fields[fieldIndex.value(c.fieldId)];
                const QStringList merged = mergeItems(f.items, c.items);
                if (merged != f.items) {
                    f.items = merged;
                    changedFields.insert(f.id);
                }
            }
        }
        for (const ScreenField &f : saved.fields)
            if (changedFields.contains(f.id))
                m_connection.execute(QStringLiteral("UPDATE TCS_FIELD SET ITEMS = :ITEMS WHERE ID = :ID"),
                                     {{QStringLiteral("ITEMS"), formatItemList(f.items)}, {QStringLiteral("ID"), f.id}},
                                     &tr);
        // The rows of controls no longer on the design, in one statement.
        m_connection.execute(QStringLiteral("DELETE FROM TCS_ITEM\nWHERE\nTCS_ID = :TCS_ID\nAND\n\"VERSION\" <> :VERSION"),
                             {{QStringLiteral("TCS_ID"), saved.id}, {QStringLiteral("VERSION"), saved.version}}, &tr);
    }

    const QVariant control = saved.hasDefinition
        ? QVariant(writeScreenDefinition(ScreenLayout{saved.width, saved.height, saved.pages}))
        : QVariant();
    try {
        m_connection.execute(m_new ? QStringLiteral("INSERT INTO TCS (ID, \"VERSION\", NAME, \"ACTIVE\", CONTROL)\n"
                                                    "VALUES (:ID, :VERSION, :NAME, :ACTIVE, :CONTROL)")
                                   : QStringLiteral("UPDATE TCS SET \"VERSION\" = :VERSION, NAME = :NAME,\n"
                                                    "\"ACTIVE\" = :ACTIVE, CONTROL = :CONTROL WHERE ID = :ID"),
                             {{QStringLiteral("ID"), saved.id},
                              {QStringLiteral("VERSION"), saved.version},
                              {QStringLiteral("NAME"), saved.name},
                              {QStringLiteral("ACTIVE"), saved.active ? 1 : 0},
                              {QStringLiteral("CONTROL"), control}},
                             &tr);
    } catch (const fb::Error &e) {
        // A duplicate-value error is reported as the name being taken; any other server error is
        // wrapped with its text.
        if (e.hasCode(fb::codes::NoDuplicate))
            throw ScreenStoreError((QStringLiteral("You already have a record named: ") + saved.name).toStdString());
        throw ScreenStoreError((QStringLiteral("Unable to update record: ") + QString::fromUtf8(e.what())).toStdString());
    }
    // m_screen changes only after the commit, so a failed save leaves it at the last saved state;
    // m_new turns false so the next save updates the row just inserted.
    attempt.release();
    tr.commit();
    m_screen = std::move(saved);
    m_new = false;
    return m_screen;
}

void ScreenSession::cancel()
{
    // Errors are swallowed since this also runs from the destructor, where a thrown exception
    // would end the program.
    if (m_transaction && m_transaction->isActive()) {
        try {
            m_transaction->rollback();
        } catch (...) {
            // The connection may be gone; nothing is kept either way.
        }
    }
}

} // namespace screens
