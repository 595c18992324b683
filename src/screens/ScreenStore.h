#pragma once

// Screens in the database: loading a screen with its fields and controls,
// and the versioned save of a changed design.

#include "screens/ScreenDefinition.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace fb {
class Connection;
class Transaction;
}

namespace screens {

// A refusal for the user; what() is the message to show.
class ScreenStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a screen, its fields and its active controls (by the reading rules
// of the definitions; a control naming no existing page goes on page 0).
// Throws ScreenStoreError when there is no such screen, DefinitionError for
// a definition that cannot be read.
Screen loadScreen(fb::Connection &connection, fb::Transaction &transaction, int id);

// The editing of one screen as one unit of work: the screen row is locked
// from the start (edit) and everything (fields added, control rows, the
// screen row) is committed together by save(). Cancel, a failed save's
// rollback and the destructor leave nothing written and no lock behind.
class ScreenSession
{
public:
    // Locks and loads an existing screen; throws ScreenStoreError("Unable to
    // edit, record in use") when another user holds it.
    static std::unique_ptr<ScreenSession> edit(fb::Connection &connection, int id);
    // A new screen: the next ID, named "Screen: " + ID, version 0, active.
    static std::unique_ptr<ScreenSession> create(fb::Connection &connection);
    ~ScreenSession();

    const Screen &screen() const { return m_screen; }
    bool isNew() const { return m_new; }

    // A new field of the screen, written in the session; returns its ID.
    int addField(int type, const QString &name);

    // Saves `design` (its name, active flag, layout and controls; fields
    // are the session's). With `dirty` false only the name and active flag
    // are stored. Commits; on a refusal (blank name, a duplicate name, a
    // version that would overflow) nothing of this attempt is kept and the
    // session stays open for another try. Returns the screen as saved.
    const Screen &save(const Screen &design, bool dirty);
    void cancel();

private:
    ScreenSession(fb::Connection &connection);
    fb::Connection &m_connection;
    std::unique_ptr<fb::Transaction> m_transaction;
    Screen m_screen;
    bool m_new = false;
};

} // namespace screens
