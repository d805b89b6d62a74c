/*
 * Keeps a recovery file up to date with one document's modified text without holding up the event
 * loop. A change starts or restarts a wait; when it runs out, the text is copied into a snapshot
 * piece by piece on a zero-interval timer, and the full snapshot is handed to the store to write.
 * Edits made meanwhile are mended into the snapshot, which therefore stays a prefix of the current
 * text.
 */
#include "doc/document_recovery.h"

#include <algorithm>

#include "doc/recovery_store.h"
#include "platform/text_buffer.h"

DocumentRecovery::DocumentRecovery(Source source) : m_source(std::move(source))
{
    m_wait.setSingleShot(true);
    QObject::connect(&m_wait, &QTimer::timeout, [this] { OnTimer(); });
    m_copy.setInterval(0);
    QObject::connect(&m_copy, &QTimer::timeout, [this] { CopyPiece(); });
    m_listener = m_source.text->AddListener(
        [this](const TextBuffer::Change& change) { OnChange(change.offset, change.removed, change.inserted); });
}

DocumentRecovery::~DocumentRecovery()
{
    m_source.text->RemoveListener(m_listener);
    // A document that ends in a running editor takes its text with it.
    Discard();
}

RecoveryStore* DocumentRecovery::Store()
{
    RecoveryStore* store = RecoveryStore::Current();
    if (store && m_name.empty())
        m_name = store->NewFileName();
    return store;
}

void DocumentRecovery::Changed()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_pendingSince)
        m_pendingSince = now;
    // Typing that never pauses still reaches the file kLongestWait after it began.
    const auto left = kLongestWait - std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_pendingSince);
    m_wait.start(std::clamp(left, std::chrono::milliseconds(0), kQuietTime));
}

void DocumentRecovery::OnChange(size_t offset, size_t removed, size_t inserted)
{
    // With 100 bytes copied, removing 10 at 40 is mended in place; removing 20 at 95 crosses the
    // end, so the copy is cut to 95 and CopyPiece goes on from there. The text read here is the
    // text after the change.
    if (m_snapshot) {
        // The copy follows the text: a change in the part copied already is made in the
        // copy too; one beyond it is copied with the rest.
        if (offset + removed <= m_snapshot->size())
            m_snapshot->replace(offset, removed, m_source.text->Text(offset, inserted));
        else if (offset < m_snapshot->size())
            m_snapshot->resize(offset);
    }
    Changed();
}

void DocumentRecovery::OnTimer()
{
    m_pendingSince.reset();
    RecoveryStore* store = Store();
    if (!store)
        return;
    if (!m_source.isModified() || m_source.text->Length() > m_source.largestText) {
        Discard();
        return;
    }
    // A copy under way already takes in the edits, so it need not start again.
    if (m_snapshot)
        return;
    m_snapshot.emplace();
    m_snapshot->reserve(m_source.text->Length());
    m_copy.start();
}

void DocumentRecovery::CopyPiece()
{
    RecoveryStore* store = Store();
    if (!store || !m_snapshot) {
        m_copy.stop();
        m_snapshot.reset();
        return;
    }
    const size_t length = m_source.text->Length();
    const size_t copied = m_snapshot->size();
    m_snapshot->append(m_source.text->Text(copied, std::min(kPiece, length - copied)));
    // An empty text passes at once and is written with no bytes.
    if (m_snapshot->size() < length)
        return;
    m_copy.stop();
    const RecoveryRecord record = m_source.describe();
    // Built before the snapshot is moved from, since it needs the size.
    std::string header = RecoveryHeader(record, m_snapshot->size());
    store->Write(m_name, std::move(header), std::move(*m_snapshot), std::string(RecoveryTrailer()));
    m_snapshot.reset();
    // Set once the write is asked for, not done; the store works in order, so a later removal
    // still follows it.
    m_hasFile = true;
}

void DocumentRecovery::Discard()
{
    m_wait.stop();
    m_copy.stop();
    m_snapshot.reset();
    m_pendingSince.reset();
    if (m_hasFile)
        if (RecoveryStore* store = Store())
            store->Remove(m_name);
    m_hasFile = false;
}

// On success the file bears this document's name, so the next write replaces it and Discard
// removes it.
bool DocumentRecovery::Adopt(const std::string& stoppedEditorsFile)
{
    RecoveryStore* store = Store();
    if (!store || !store->Adopt(stoppedEditorsFile, m_name))
        return false;
    // The file holds the text already.
    m_wait.stop();
    m_pendingSince.reset();
    m_hasFile = true;
    return true;
}
